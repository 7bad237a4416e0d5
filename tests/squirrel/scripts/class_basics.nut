// Classes: fields, constructors, methods, static members, inheritance and base calls.
class Animal {
	name = null
	legs = 4
	static kingdom = "animalia"
	constructor(n) { name = n }
	function describe() { return name + " has " + legs + " legs" }
	function sound() { return "..." }
	function speak() { return name + " says " + sound() }
}
class Bird extends Animal {
	constructor(n) { base.constructor(n); legs = 2 }
	function sound() { return "tweet" }
	function describe() { return "bird: " + base.describe() }
}
local a = Animal("cat")
local b = Bird("robin")
print(a.describe() + "\n")
print(b.describe() + "\n")
print(a.speak() + " / " + b.speak() + "\n")
print(Animal.kingdom + " " + a.kingdom + " " + b.kingdom + "\n")
print((b instanceof Bird) + " " + (b instanceof Animal) + " " + (a instanceof Bird) + " " + ({} instanceof Animal) + "\n")
print(typeof Animal + " " + typeof a + "\n")
print((b.getclass() == Bird) + " " + (Bird.getbase() == Animal) + " " + (Animal.getbase() == null) + "\n")
try { Animal.kingdom = "other" } catch (e) { print(e + "\n") }
class Point {
	x = 0
	y = 0
	constructor(px = 0, py = 0) { x = px; y = py }
	function len2() { return x * x + y * y }
}
local p = Point(3, 4)
local q = Point()
print(p.len2() + " " + q.len2() + " " + p.x + "\n")
p.x = 10
print(p.x + " " + Point(1, 1).x + "\n")
class NoCtor { v = "default" }
print(NoCtor().v + "\n")
try { Point(1, 2, 3) } catch (e) { print(e + "\n") }
local i = Point.instance()
print(i.x + "\n")
class Shared { list = [] }
local s1 = Shared(), s2 = Shared()
s1.list.append(1)
print(s2.list.len() + "\n")
class Outer {}
Outer.Inner <- class { function hello() { return "inner hello" } }
print(Outer.Inner().hello() + "\n")
