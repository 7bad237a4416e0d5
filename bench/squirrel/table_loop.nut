// Table inserts, lookups, updates and iteration.
local t = {}
local n = 200000
for (local i = 0; i < n; i++) t["k" + (i % 5000)] <- i
local sum = 0
for (local round = 0; round < 20; round++)
	for (local i = 0; i < 5000; i++) sum += t["k" + i]
foreach (k, v in t) sum += v
local ints = {}
for (local i = 0; i < n; i++) ints[i] <- i * 2
for (local i = 0; i < n; i++) sum += ints[i]
print("table sum " + sum + "\n")
