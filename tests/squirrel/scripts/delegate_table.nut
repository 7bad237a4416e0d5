// Default delegate of tables.
local t = { a = 1, b = 2 }
print(t.len() + " " + t.rawget("a") + " " + t.rawin("b") + " " + t.rawin("c") + "\n")
t.rawset("c", 3)
print(t.c + " " + t.len() + "\n")
print(t.rawdelete("c") + " " + t.len() + "\n")
local d = { extra = "from delegate" }
print((t.setdelegate(d) == t) + " " + (t.getdelegate() == d) + " " + t.extra + "\n")
t.clear()
print(t.len() + " " + ("a" in t) + "\n")
print(typeof t.weakref() + " " + (t.tostring().slice(0, 7)) + "\n")
try { t.rawget("nothing") } catch (e) { print(e + "\n") }
