// setconsttable changes the constants seen by later compilations; resurrectunreachable returns cycles.
local old = setconsttable({ LATER = 5 })
print(typeof old + " " + compilestring("return LATER")() + "\n")
setconsttable(old)
collectgarbage()
print(resurrectunreachable() + "\n")
local a = {}
a.me <- a
a = null
local found = resurrectunreachable()
print(typeof found + " " + found.len() + " " + (found[0].me == found[0]) + "\n")
