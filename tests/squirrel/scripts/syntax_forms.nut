// Forms of ordinary scripts: function bodies that are a single statement, members defined outside
// their class (constructors included), and statements after an else-if chain.
function twice(x) return x * 2
local inc = function(a) return a + 1
function pick(c) if (c) return "yes"; else return "no"
print(twice(4) + " " + inc(1) + " " + pick(true) + " " + pick(false) + "\n")
local obj = {
	function get() return 7
	name = "t"
}
print(obj.get() + " " + obj.name + "\n")
class Point {
	x = 0; y = 0
	function len2() return x * x + y * y
}
function Point::constructor(a, b) { x = a; y = b }
function Point::sum() { return x + y }
local p = Point(3, 4)
print(p.len2() + " " + p.sum() + "\n")
class Base { function who() { return "base" } }
class Derived extends Base {}
function Derived::who() { return "derived>" + base.who() }
print(Derived().who() + "\n")
local ns = { inner = {} }
::ns <- ns
function ns::inner::deep() { return "deep" }
print(ns.inner.deep() + "\n")
local x = 0
do x++
while (x < 3)
print(x + "\n")
local grade = function(n) {
	if (n > 90) { return "A" }
	else if (n > 80) { return "B" }
	else if (n > 70) { return "C" }
	else { return "D" }
}
print(grade(95) + grade(85) + grade(75) + grade(5) + "\n")
