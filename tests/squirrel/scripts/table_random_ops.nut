// Table slots under keys of every kind with seeded random operations: new slot, set, get, delete, in,
// the raw methods, delegation, clear and clone.
srand(5)
local keys = [0, 1, -1, 1.0, 1.5, "a", "b", "", true, false, null, 2, 2.0, "1"]
local t = {}
local d = { a = "delegated", [2] = "two" }
local log = ""
for (local i = 0; i < 3000; i++) {
	local op = rand() % 12
	local k = keys[rand() % keys.len()]
	local r
	try {
		switch (op) {
		case 0: t[k] <- i; r = t.len(); break
		case 1: t[k] = i; r = t[k]; break
		case 2: r = t[k]; break
		case 3: r = delete t[k]; break
		case 4: r = (k in t); break
		case 5: r = t.rawget(k); break
		case 6: t.rawset(k, i); r = t.len(); break
		case 7: r = t.rawdelete(k); break
		case 8: r = t.rawin(k); break
		case 9: t.setdelegate(rand() % 2 ? d : null); r = t.getdelegate() == d; break
		case 10: if (rand() % 10 == 0) t.clear(); r = t.len(); break
		case 11: local c = clone t; c[k] <- 1; r = c.len() - t.len(); break
		}
	} catch (e) { r = "E:" + e }
	log += op + ":" + (r == null ? "n" : r) + ";"
	if (i % 40 == 39) { print(log + "\n"); log = "" }
}
