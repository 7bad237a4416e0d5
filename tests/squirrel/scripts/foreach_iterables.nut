// foreach over every iterable kind: array, table, class, instance, string, generator.
foreach (v in [5, 6, 7]) print(v + " ")
print("\n")
foreach (i, v in ["a", "b"]) print(i + "=" + v + " ")
print("\n")
local t = { x = 1, y = 2, z = 3 }
foreach (k, v in t) print(k + "=" + v + "\n")
local sum = 0
foreach (v in t) sum += v
print(sum + "\n")
foreach (i, c in "hi!") print(i + ":" + c + " ")
print("\n")
foreach (c in "AZ") print(c.tochar())
print("\n")
class K { a = 1; b = "two"; function m() {} }
local names = []
foreach (k, v in K) names.append(k)
names.sort()
foreach (n in names) print(n + " ")
print("\n")
function g() { yield "p"; yield "q" }
foreach (v in g()) print(v)
print("\n")
foreach (v in []) print("never")
foreach (k, v in {}) print("never")
local arr = [1, 2, 3]
foreach (v in arr) { if (v == 2) continue; print(v + " ") }
print("\n")
foreach (v in arr) { if (v == 2) break; print(v + " ") }
print("\n")
try { foreach (v in 5) print(v) } catch (e) { print(e + "\n") }
try { foreach (v in null) print(v) } catch (e) { print(e + "\n") }
