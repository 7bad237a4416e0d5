// Method calls and field access on class instances, including an inherited method.
class Counter {
	count = 0
	step = 1
	function bump() { count += step; return this }
	function get() { return count }
}
class Double extends Counter {
	constructor() { step = 2 }
	function twice() { bump(); return bump() }
}
local c = Counter(), d = Double()
for (local i = 0; i < 1000000; i++) { c.bump(); d.twice() }
print("methods " + c.get() + " " + d.get() + "\n")
