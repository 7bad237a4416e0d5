// Blob operations in a seeded random order (seek, writen/readn in every format, resize, readblob, swaps,
// indexing, writeblob), then resize on its own: a larger size leaves the length as it is.
srand(7)
local fmts = ['c', 'b', 's', 'w', 'i', 'l', 'f', 'd']
local b = blob(3)
local log = ""
for (local i = 0; i < 3000; i++) {
	local op = rand() % 9
	local r
	try {
		switch (op) {
		case 0: r = b.seek(rand() % 20 - 5, ['b', 'c', 'e'][rand() % 3]); break
		case 1: b.writen(rand() % 70000 - 35000, fmts[rand() % 8]); r = b.len(); break
		case 2: r = b.readn(fmts[rand() % 8]); break
		case 3: b.resize(rand() % 16); r = b.tell(); break
		case 4: r = b.readblob(rand() % 6 + 1).len(); break
		case 5: if (rand() % 2) b.swap2(); else b.swap4(); r = b.len(); break
		case 6: r = b[rand() % 20]; break
		case 7: b[rand() % 20] = rand() % 300; r = b.eos(); break
		case 8: r = b.writeblob(blob(rand() % 4)); break
		}
	} catch (e) { r = "E:" + e }
	log += (r == null ? "n" : r) + ";"
	if (i % 50 == 49) { print(log + "\n"); log = "" }
}
foreach (pair in [[8, 9], [8, 4], [0, 5], [3, 100], [10, 10], [4, 0], [2, 3]]) {
	local b = blob(pair[0])
	b.seek(pair[0] / 2)
	b.resize(pair[1])
	print(pair[0] + "->" + pair[1] + ": len " + b.len() + " tell " + b.tell() + "\n")
}
local c = blob(0)
c.writen(1, 'i')
print(c.len() + "\n")
c.resize(10)
print(c.len() + "\n")
c.writen(1, 'i')
print(c.len() + " " + c.tell() + "\n")
local d = blob()
for (local i = 0; i < 10; i++) { d.writen(i, 'b'); print(d.len() + " ") }
print("\n")
d.resize(20)
print(d.len() + "\n")
d.resize(5)
print(d.len() + " " + d.tell() + "\n")
