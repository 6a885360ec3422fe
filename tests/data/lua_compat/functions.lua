-- Closures, varargs, recursion, tail calls and pcall.
local function counter()
  local n = 0
  return function() n = n + 1 return n end
end
local c1, c2 = counter(), counter()
print(c1(), c1(), c2(), c1())
local function count(...) return select("#", ...), ... end
print(count(), count(nil), count(1, nil, 3), select(2, "a", "b", "c"))
local function sum(...)
  local t, s = { ... }, 0
  for i = 1, #t do s = s + t[i] end
  return s
end
print(sum(1, 2, 3, 4), sum(), unpack({ 1, 2, 3 }))
local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
print(fact(10), fact(12))
local function loop(n, acc) if n == 0 then return acc end return loop(n - 1, acc + n) end
print(loop(5000, 0))
print(select(2, pcall(function() error({ code = 7 }) end)).code)
print(select(2, pcall(function() local t = nil; return t.x end)))
print(pcall(error), pcall(error, "msg", 0), xpcall(function() error("deep", 0) end, function(m) return "handled " .. m end))
local ok, err = pcall(function() return 1 + {} end)
print(ok, err)
