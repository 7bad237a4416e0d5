// Default delegates of classes and instances, and the class metamethods _inherited and _newmember.
class A { x = 1; static s = "static"; function m() { return "m" } }
print(A.rawget("x") + " " + A.rawin("m") + " " + A.rawin("zz") + " " + A.rawget("s") + "\n")
A.rawset("x", 2)
A.newmember("y", 5)
A.rawnewmember("z", 6)
local i = A()
print(i.x + " " + i.y + " " + i.z + " " + (i.getclass() == A) + "\n")
print(i.rawget("x") + " " + i.rawin("m") + " " + i.rawin("nothing") + "\n")
i.rawset("x", 9)
print(i.x + " " + A().x + "\n")
print((A.getbase() == null) + " " + typeof A.instance() + " " + A.tostring().slice(0, 7) + " " + i.tostring().slice(0, 10) + "\n")
::inheritedLog <- []
class Parent {
	function _inherited(attrs) { ::inheritedLog.append(attrs == null ? "no attributes" : attrs.tag) }
}
class Child1 extends Parent </ tag = "child1" /> {}
class Child2 extends Parent {}
foreach (v in inheritedLog) print(v + "\n")
::newLog <- []
class Watch {
	function _newmember(k, v, attrs, isstatic) { ::newLog.append(k + ":" + v) }
}
Watch.added <- 1
print(newLog.len() + " " + newLog[0] + " " + Watch.rawin("added") + "\n")
