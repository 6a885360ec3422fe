-- Tables, metatables and integer arithmetic below 2^24.
local t = { 6, 3, 8, 1, 9, 2 }
table.sort(t) print(table.concat(t, ","))
table.sort(t, function(a, b) return a > b end) print(table.concat(t, ","))
table.insert(t, 1, 0) table.insert(t, 7) print(table.remove(t), table.remove(t, 1), #t, table.maxn(t))
local keys = {}
for k in pairs({ a = 1, b = 2, c = 3 }) do keys[#keys + 1] = k end
table.sort(keys) print(table.concat(keys, " "))
for i, v in ipairs({ "x", "y", nil, "z" }) do io.write(i, v, " ") end print()
local V = {}
V.__index = V
V.__add = function(a, b) return setmetatable({ x = a.x + b.x }, V) end
V.__eq = function(a, b) return a.x == b.x end
V.__lt = function(a, b) return a.x < b.x end
V.__tostring = function(a) return "V(" .. a.x .. ")" end
V.__call = function(self, k) return self.x * k end
V.__concat = function(a, b) return tostring(a) .. "&" .. tostring(b) end
function V.new(x) return setmetatable({ x = x }, V) end
local a, b = V.new(2), V.new(3)
print(tostring(a + b), a == V.new(2), a ~= b, a < b, b <= a, a(5), a .. b)
local proxy = setmetatable({}, { __index = function(_, k) return k .. "!" end, __newindex = function(t, k, v) rawset(t, k, v * 2) end })
proxy.n = 21 print(proxy.missing, proxy.n, rawget(proxy, "missing"))
print(167774096 * 4096 - 1, 1000000 * 16, 99999 % 7, math.floor(-3.5), math.max(3, 9, 1), math.abs(-12))
local big = 0
for i = 1, 50ç0 do biturn self.x * k end
V.__concat = function(a, b) return tostal(t, t), rawlen == nil)
