// The debug hook sees line events of code compiled with debug information.
enabledebuginfo(true)
local f = compilestring("local a = 1\nlocal b = a + 1\nreturn b", "dbg")
enabledebuginfo(false)
local lines = []
setdebughook(function(type, src, line, func) { if (src == "dbg" && type == 'l') lines.append(line) })
local r = f()
setdebughook(null)
foreach (l in lines) print(l + " ")
print("\n" + r + "\n")
local g = compilestring("local z = 1", "nodebug")
local count = 0
setdebughook(function(type, src, line, func) { if (src == "nodebug") count++ })
g()
setdebughook(null)
print(count + "\n")
// line events come where statements start; a loop body reports its line on every pass
enabledebuginfo(true)
local h = compilestring("local z = 1\nfunction inner(a)\n{\n local q = a\n return q }\ninner(1)\nfor (local i = 0; i < 2; i++)\n  z++\n", "dbg2")
enabledebuginfo(false)
local ev = []
setdebughook(function(type, src, line, func) { if (src == "dbg2") ev.append(type.tochar() + line) })
h()
setdebughook(null)
foreach (e in ev) print(e + " ")
print("\n")
