// Metamethods on class instances: arithmetic, comparison, call, tostring, typeof, slots and cloning.
class Vec {
	x = 0
	y = 0
	constructor(a, b) { x = a; y = b }
	function _add(o) { return Vec(x + o.x, y + o.y) }
	function _sub(o) { return Vec(x - o.x, y - o.y) }
	function _mul(s) { return Vec(x * s, y * s) }
	function _div(s) { return Vec(x / s, y / s) }
	function _modulo(s) { return Vec(x % s, y % s) }
	function _unm() { return Vec(-x, -y) }
	function _tostring() { return "(" + x + "," + y + ")" }
	function _typeof() { return "vec" }
	function _cmp(o) { local a = x * x + y * y, b = o.x * o.x + o.y * o.y; return a < b ? -1 : (a > b ? 1 : 0) }
	function _call(env, k) { return x * k }
	function _cloned(orig) { x = orig.x + 1000 }
}
local a = Vec(1, 2), b = Vec(3, 4)
print((a + b) + " " + (b - a) + " " + (a * 3) + " " + (b / 2) + " " + (b % 2) + " " + (-a) + "\n")
print(a.tostring() + " " + typeof a + " " + type(a) + "\n")
print((a < b) + " " + (a > b) + " " + (a <= Vec(2, 1)) + " " + (a <=> b) + "\n")
print(a(10) + "\n")
local c = clone a
print(c.x + " " + a.x + "\n")
class Bag {
	data = null
	constructor() { data = {} }
	function _get(k) { if (k in data) return data[k]; throw null }
	function _set(k, v) { data[k] <- v * 2 }
}
local bag = Bag()
bag.thing = 21
print(bag.thing + "\n")
try { print(bag.absent) } catch (e) { print(e + "\n") }
class Seq {
	n = 3
	function _nexti(prev) {
		if (prev == null) return 0
		return prev + 1 < n ? prev + 1 : null
	}
	function _get(i) { if (typeof i == "integer") return i * 100; throw null }
}
foreach (i, v in Seq()) print(i + "=" + v + " ")
print("\n")
class BadCmp { function _cmp(o) { return "no" } }
try { print(BadCmp() < BadCmp()) } catch (e) { print(e + "\n") }
class BadNexti { function _nexti(p) { return "x" } }
try { foreach (i, v in BadNexti()) print(i) } catch (e) { print(e + "\n") }
