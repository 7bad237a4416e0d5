// Array and string methods with seeded random arguments, negative and out of range ones included:
// insert, remove, slice, resize, pop, push, find, indexing, in. Slices that would start before the
// beginning are kept out (3.0.7 reads before the array there).
srand(11)
local a = [1, 2, 3]
local s = "hello world"
local log = ""
for (local i = 0; i < 3000; i++) {
	local op = rand() % 14
	local x = rand() % 14 - 7, y = rand() % 14 - 7
	local r
	try {
		switch (op) {
		case 0: a.insert(x, i); r = a.len(); break
		case 1: r = a.remove(x); break
		case 2: r = a.slice(x < -a.len() ? 0 : x, y).len(); break
		case 3: r = a.slice(x < -a.len() ? 0 : x).len(); break
		case 4: a.resize(x < 0 ? -x : x, "f"); r = a.len(); break
		case 5: r = a.len() ? a.pop() : "empty"; break
		case 6: a.push(x); r = a.top(); break
		case 7: r = s.slice(x < -s.len() ? 0 : x, y); break
		case 8: r = s.slice(x < -s.len() ? 0 : x); break
		case 9: r = s.find(["o", "l", "", "zz", "wor"][rand() % 5], x < 0 ? 0 : x); if (r == null) r = "n"; break
		case 10: r = a[x]; break
		case 11: a[x] = y; r = a[x]; break
		case 12: a.reverse(); r = a.len() ? a[0] : "e"; break
		case 13: local fi = a.find(y); r = (x in a) + "/" + (fi == null ? "n" : fi); break
		}
	} catch (e) { r = "E:" + e }
	log += (r == null ? "n" : r) + ";"
	if (i % 50 == 49) { print(log + "\n"); log = "" }
}

local a = [1, 2, 3, 4, 5]
local s = "abcde"
foreach (p in [[0, 5], [0, 6], [-5, 5], [2, -1], [2, -5], [2, -6], [2, -7], [5, 5], [6, 6], [6, 7], [3, 2], [-1, -2], [0, -5], [0, -6], [4, 10], [7, 2], [-3, 7]]) {
	local r1, r2
	try { r1 = a.slice(p[0], p[1]).len() } catch (e) r1 = "E:" + e
	try { r2 = "[" + s.slice(p[0], p[1]) + "]" } catch (e) r2 = "E:" + e
	print(p[0] + "," + p[1] + ": " + r1 + " " + r2 + "\n")
}
foreach (x in [0, 4, 5, 6, -1, -5]) {
	local r1, r2
	try { r1 = a.slice(x).len() } catch (e) r1 = "E:" + e
	try { r2 = "[" + s.slice(x) + "]" } catch (e) r2 = "E:" + e
	print(x + ": " + r1 + " " + r2 + "\n")
}
