// Every metamethod of a class exercised by seeded random expressions (arithmetic, comparison, slots,
// compound assignment, calls, clone, typeof, tostring), with the order of the metamethod calls; the same
// object compares equal without its _cmp being asked (in sort too).
local trace = ""
class M {
	v = 0
	store = null
	constructor(x) { v = x; store = {} }
	function _add(o) { trace += "+"; return M(v + (o instanceof M ? o.v : o)) }
	function _sub(o) { trace += "-"; return M(v - (o instanceof M ? o.v : o)) }
	function _mul(o) { trace += "*"; return M(v * (o instanceof M ? o.v : o)) }
	function _div(o) { trace += "/"; return M(v / (o instanceof M ? o.v : o)) }
	function _modulo(o) { trace += "%"; return M(v % (o instanceof M ? o.v : o)) }
	function _unm() { trace += "u"; return M(-v) }
	function _cmp(o) { trace += "c"; local w = o instanceof M ? o.v : o; return v < w ? -1 : v > w ? 1 : 0 }
	function _get(k) { trace += "g"; if (k in store) return store[k]; throw null }
	function _set(k, val) { trace += "s"; if (typeof k != "string") throw null; store[k] <- val; return val }
	function _typeof() { trace += "t"; return "M" }
	function _tostring() { trace += "S"; return "M(" + v + ")" }
	function _call(t, a = 0) { trace += "C"; return v + a }
	function _cloned(o) { trace += "k"; store = clone o.store }
	function _nexti(p) { trace += "n"; if (p == null) return "v"; return null }
}
srand(21)
local codes = ["a + b", "a - 2", "a * 1.5", "a / b", "a % 3", "-a", "a < b", "a > 2", "a <= 2.5", "a >= b", "a == b", "a <=> b", "a.q", "a.q = 5", "a.q += 1", "a.q++",
	"a[1] = 2", "a[1]", "typeof a", "a.tostring()", "\"\" + a", "a()", "a(3)", "clone a", "a.v", "a.v += 2", "a.v++", "2 + a", "a + null", "a in b", "a instanceof M",
	"b.store.len()", "a.q <- 1", "delete a.q", "a == a", "a != b", "!a", "a && b", "a || b", "[a, b].sort()", "a.rawget(\"v\")", "a.rawin(\"q\")"]
local fns = codes.map(@(c) compilestring("local a = vargv[0], b = vargv[1]; local r = " + c + "; return r"))
for (local i = 0; i < 1500; i++) {
	local k = rand() % codes.len()
	local a = M(rand() % 5 - 2), b = M(rand() % 5 - 2)
	if (rand() % 3 == 0) a.store.q <- rand() % 4
	trace = ""
	local r
	try { r = fns[k](a, b); r = typeof r == "instance" ? "inst:" + r.v : (r == null ? "n" : r) } catch (e) { r = "E:" + (e == null ? "null" : e) }
	print(codes[k] + " => " + r + " [" + trace + "]\n")
}
foreach (k, v in M(1)) print("iter " + k + "\n")
log <- ""
class V2 { v = 0; constructor(x) { v = x } function _cmp(o) { ::log += v + "" + o.v + " "; return v <=> o.v } }
foreach (arr in [[1, 2], [2, 1], [1, 1], [3, 1, 2], [1, 2, 3], [4, 1, 3, 2]]) {
	::log <- ""
	local a = arr.map(@(x) V2(x))
	a.sort()
	local s = ""; foreach (v in a) s += v.v
	print(s + ": " + ::log + "\n")
}
class V3 { v = 0; constructor(x) { v = x } function _cmp(o) { ::print("cmp "); return v <=> o.v } }
local a = V3(1)
print((a < a) + "\n")
print((a <=> a) + "\n")
print((a == a) + "\n")
local t = {}.setdelegate({ _cmp = function(o) { ::print("tcmp "); return 0 } })
print((t <= t) + "\n")
