-- Numbers past an integer's range, and NaN, where Lua wants an integer.
local t = {}
t[1e39] = "inf" t[-1e39] = "-inf" t[3e9] = "big" t[-2147483648] = "min" t[2147483520] = "max"
local nan = 0 / 0
return t[1e39], t[-1e39], t[3e9], t[-2147483648], t[2147483520], rawget(t, nan), t[nan],
       #string.rep("x", 1e39), string.format("%d %x %d", 1e39, -1, -1e39), select("#", pcall(select, 1e39)),
       os.date("!%Y", 1e39), type(os.difftime(1e39, -1e39))
