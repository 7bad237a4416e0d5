// Classes built and used with seeded random operations: new members of every kind (metamethod names and
// constructor included, functions or not), reads, in/rawin/rawget/rawset, instances, subclasses.
srand(9)
local names = ["a", "b", "f", "_add", "_tostring", "constructor", "s", "x"]
local vals = [1, "str", null, @() 5, [1], 2.5]
local log = ""
for (local round = 0; round < 200; round++) {
	local C = class {}
	local inst = null
	for (local i = 0; i < 12; i++) {
		local op = rand() % 10, n = names[rand() % names.len()], v = vals[rand() % vals.len()]
		local r
		try {
			switch (op) {
			case 0: C[n] <- v; r = "ok"; break
			case 1: r = typeof C[n]; break
			case 2: r = (n in C) + "" + C.rawin(n); break
			case 3: inst = C(); r = typeof inst; break
			case 4: r = inst == null ? "noinst" : typeof inst[n]; break
			case 5: if (inst) inst[n] = v; r = "set"; break
			case 6: r = typeof C.rawget(n); break
			case 7: C.rawset(n, v); r = "rs"; break
			case 8: { local D = class extends C {}; r = typeof D()[n] } break
			case 9: r = inst == null ? "noinst" : (n in inst) + "" + inst.rawin(n); break
			}
		} catch (e) { r = "E:" + e }
		log += op + n + ":" + r + ";"
	}
	print(log + "\n"); log = ""
}
