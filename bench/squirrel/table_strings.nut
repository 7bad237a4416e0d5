// Table insert and lookup with string keys: identifiers, built keys, updates, deletes and `in`.
local t = {}
local keys = []
for (local i = 0; i < 20000; i++) keys.append("key_" + i)
for (local round = 0; round < 10; round++)
	foreach (i, k in keys) t[k] <- i + round
local sum = 0
for (local round = 0; round < 100; round++)
	foreach (k in keys) sum += t[k]
foreach (k in keys) if (k in t) sum++
for (local i = 0; i < 20000; i += 2) delete t[keys[i]]
local obj = { alpha = 1, beta = 2, gamma = 3, delta = 4 }
for (local i = 0; i < 2000000; i++) sum += obj.alpha + obj.gamma + obj["delta"]
print("tables " + sum + " " + t.len() + "\n")
