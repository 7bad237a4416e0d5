// Array appends, indexed reads and writes, iteration and sort.
local a = []
local n = 1000000
for (local i = 0; i < n; i++) a.append(i)
local sum = 0
for (local i = 0; i < n; i++) sum += a[i]
for (local i = 0; i < n; i++) a[i] = n - i
foreach (v in a) sum += v
a.sort()
print("array sum " + sum + " first " + a[0] + "\n")
