// Tables: constructors, slots, newslot, delete, in, and the error texts of bad accesses.
local t = { a = 1, b = "two", ["c"] = 3.5, [10] = "ten", "json": true, function f() { return "f" } }
local keys = []
foreach (k, v in t) keys.append(k.tostring())
keys.sort()
foreach (k in keys) print(k + " ")
print("\n")
print(t.a + " " + t["b"] + " " + t.c + " " + t[10] + " " + t.json + " " + t.f() + "\n")
local nocommas = { x = 1 y = 2
	z = 3 }
print((nocommas.x + nocommas.y + nocommas.z) + " " + nocommas.len() + "\n")
t.a = 100
t.newkey <- "added"
print(t.a + " " + t.newkey + " " + t.len() + "\n")
print(("a" in t) + " " + ("zz" in t) + " " + (10 in t) + "\n")
local removed = delete t.a
print(removed + " " + ("a" in t) + "\n")
try { t.missing = 1 } catch (e) { print(e + "\n") }
try { print(t.missing) } catch (e) { print(e + "\n") }
try { local k = null; t[k] <- 1 } catch (e) { print(e + "\n") }
local nested = { inner = { deep = { value = "found" } } }
print(nested.inner.deep.value + "\n")
nested.inner.deep.value = "changed"
print(nested["inner"]["deep"]["value"] + "\n")
local empty = {}
print(empty.len() + " " + typeof empty + "\n")
local f = 1.5
local ft = {}
ft[f] <- "float key"
ft[1] <- "int key"
print(ft[1.5] + " " + ft[1] + "\n")
