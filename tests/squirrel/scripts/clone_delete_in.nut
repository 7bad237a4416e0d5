// clone, delete and in on tables, arrays and instances.
local t = { a = 1, inner = { b = 2 } }
local c = clone t
c.a = 100
c.inner.b = 200
print(t.a + " " + c.a + " " + t.inner.b + "\n")
local d = { x = 1 }.setdelegate({ y = 2 })
local dc = clone d
print(dc.y + " " + (dc.getdelegate() == d.getdelegate()) + "\n")
local arr = [1, [2]]
local ac = clone arr
ac[0] = 9
ac[1][0] = 8
print(arr[0] + " " + arr[1][0] + " " + ac.len() + "\n")
class P { v = 1; constructor() { ::ctorRuns++ } }
::ctorRuns <- 0
local p = P()
local pc = clone p
pc.v = 5
print(p.v + " " + pc.v + " " + ctorRuns + "\n")
local gone = delete t.a
print(gone + " " + ("a" in t) + " " + t.len() + "\n")
try { delete t.nothing } catch (e) { print(e + "\n") }
try { local q = P(); delete q.v } catch (e) { print(e + "\n") }
print(("v" in p) + " " + ("w" in p) + " " + ("v" in P) + " " + (0 in arr) + " " + (5 in arr) + "\n")
