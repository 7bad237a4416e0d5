// Weak references: ref() follows the referent, which goes null when the last strong reference goes.
local t = { v = 1 }
local w = t.weakref()
print(typeof w + " " + w.ref().v + "\n")
t = null
print(w.ref() + "\n")
print((5).weakref() + " " + typeof (5).weakref() + " " + (1.5).weakref() + " " + true.weakref() + "\n")
local a = [1, 2]
local holder = { r = a.weakref() }
print(typeof holder.r + " " + holder.r.len() + "\n")
local lw = a.weakref()
print(typeof lw + "\n")
a = null
print(holder.r + "\n")
class Obj {}
local o = Obj()
local ow = o.weakref()
local wow = ow.weakref()
print(typeof wow + " " + (ow.ref() == o) + "\n")
o = null
print(ow.ref() + "\n")
local s = "string"
local sw = s.weakref()
print(typeof sw + " " + sw.ref() + "\n")
