-- A script that does not compile: the call's parenthesis is never closed.
function Greet(name)
  print("hello " .. name
end
