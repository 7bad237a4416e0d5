// Generators and threads driven by seeded random operations: resume, foreach, call, wakeup, status, with
// bodies that return early or throw.
srand(13)
function mkgen(n, mode) {
	return (function() {
		for (local i = 0; i < n; i++) {
			yield i * 10
			if (mode == 1 && i == 1) throw "gen err " + i
			if (mode == 2 && i == 1) return "ret " + i
		}
		return "end"
	})()
}
function mkthread(n, mode) {
	return newthread(function(start) {
		local acc = start
		for (local i = 0; i < n; i++) {
			local w = suspend(acc)
			if (mode == 1 && i == 1) throw "thr err"
			acc += (w == null ? 1 : w)
		}
		return "done " + acc
	})
}
for (local round = 0; round < 150; round++) {
	local g = mkgen(rand() % 4, rand() % 3), t = mkthread(rand() % 4, rand() % 2)
	local log = ""
	for (local i = 0; i < 8; i++) {
		local op = rand() % 7, r
		try {
			switch (op) {
			case 0: r = resume g; break
			case 1: r = g.getstatus(); break
			case 2: r = t.getstatus() == "idle" ? t.call(rand() % 5) : t.wakeup(rand() % 3 ? rand() % 5 : null); break
			case 3: r = t.getstatus(); break
			case 4: { local s = 0; foreach (v in g) s += v; r = "sum" + s; } break
			case 5: r = t.wakeup(); break
			case 6: r = t.getstatus() == "suspended" ? "skip" : t.call(1); break  // (3.0.7 throws null there, ours "wrong status")
			}
		} catch (e) { r = "E:" + (e == null ? "null" : e) }
		log += op + ":" + (r == null ? "n" : r) + ";"
	}
	print(log + "\n")
}
