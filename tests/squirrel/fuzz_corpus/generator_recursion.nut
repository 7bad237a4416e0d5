function g() { yield resume g() }
resume g()
local x = g(); resume x; resume x; resume x
