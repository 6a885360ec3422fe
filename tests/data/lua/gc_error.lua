-- A "__gc" function that raises an error; its proxy is unreachable once the chunk ends.
local p=newproxy(true)getmetatable(p).__gc=function()local x x()end
