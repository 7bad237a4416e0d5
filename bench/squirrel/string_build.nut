// String building: concatenation, conversions, slicing and the string library.
local parts = []
for (local i = 0; i < 100000; i++) parts.append("item" + i)
local s = ""
for (local i = 0; i < 20000; i++) s += i % 10
local total = 0
foreach (p in parts) total += p.len()
for (local i = 0; i < 100000; i++) total += format("%d:%s", i, "x").len()
for (local i = 0; i < 100000; i++) total += s.slice(i % 1000, i % 1000 + 10).len()
print("strings " + s.len() + " " + total + "\n")
