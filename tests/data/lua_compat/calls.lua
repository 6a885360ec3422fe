-- Calls and returns between Lua functions, and the hooks and error positions that watch them.
local function three() return 1, 2, 3 end
local function pass(...) return ... end
local function two(a, b) return a, b end
local a, b, c, d = three()
print(a, b, c, d, (three()), #{ three() }, #{ three(), 9 }, two(7), two(1, 2, 3), pass(three()))
local function grow(n) if n == 0 then return 0 end return 1 + grow(n - 1) end
print(grow(150), grow(15000), select("#", pass(unpack({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }))))
print(pcall(grow, 1e6) == false)
local function inner(x) return x.field end
local function outer(x) local y = inner(x) return y end
print(pcall(outer, nil))
print(pcall(outer, { field = 5 }))
print((select(2, xpcall(function() outer(false) end, debug.traceback))))
local co = coroutine.wrap(function(x) while true do x = coroutine.yield(grow(x) + two(x)) end end)
print(co(3), co(4), co(5))

local lines = {}
debug.sethook(function(_, line) lines[#lines + 1] = line end, "l")
local s = outer({ field = 1 }) + grow(2)
debug.sethook()
print(s, table.concat(lines, " "))

local events = {}
debug.sethook(function(event)
  local info = debug.getinfo(2, "nSl")
  events[#events + 1] = event .. ":" .. tostring(info.name) .. ":" .. info.currentline
end, "cr")
local function tail(n) if n > 0 then return tail(n - 1) end return two(n) end
s = outer({ field = 2 }) + tail(2)
debug.sethook()
print(s, table.concat(events, " "))

for _, count in ipairs({ 1, 3, 7, 100 }) do
  local hits = 0
  debug.sethook(function() hits = hits + 1 end, "", count)
  local r = grow(20) + tail(3) + #{ three() }
  debug.sethook()
  print(count, r, hits)
end

local function sethook_inside() debug.sethook(function(_, line) lines[#lines + 1] = line end, "l") end
lines = {}
sethook_inside()
s = 1
s = s + 1
debug.sethook()
print(s, table.concat(lines, " "))
