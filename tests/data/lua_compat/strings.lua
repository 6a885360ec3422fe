-- Strings and patterns: the standard library, unchanged.
local s = "The quick brown fox jumps over the lazy dog"
print(#s, s:upper(), s:lower():sub(5, 9), s:rep(2, "-"))
print(s:find("o"), s:find("o", 20), s:find("x+", 1, true), s:match("(%a+) (%a+)$"))
print(string.byte("ABC", 1, -1), string.char(72, 105), ("%5s|%-5s|%05d|%x|%q"):format("a", "b", 42, 255, "q\"\n"))
for word in s:gmatch("%a+") do io.write(word:len(), " ") end print()
print(s:gsub("o", "0"), s:gsub("(%w+)", "<%1>", 3), ("hello world"):gsub("o", { o = "O" }))
print(("x=1, y=2"):gsub("(%w+)=(%w+)", "%2=%1"), ("abc"):reverse(), ("  trim  "):match("^%s*(.-)%s*$"))
print(("key = value"):match("^(%w+)%s*=%s*(%w+)$"), ("[[nested]]"):find("%[%[(.-)%]%]"))
print(tostring(nil), tostring(true), ("%d items"):format(12), #"", ("a,b,,c"):find(",,"))
print(string.format("%s %s", 1, 2.5), 10 .. "", -7 .. "|", 3 % -2, -3 % 2, 7 / 2, 2 ^ 10)
