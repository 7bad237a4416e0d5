// A function under a metamethod name is only the metamethod: not a member that ".", "in", rawin, rawget,
// getattributes or foreach can see, in the class, its instances or subclasses; other values under such
// names are ordinary members.
class V { x = 1; function _add(o) { return 1 } function _tostring() { return "V" } function f() {} }
local v = V()
try { print(typeof v._add + "\n") } catch (e) print("E " + e + "\n")
try { print(typeof V._add + "\n") } catch (e) print("E " + e + "\n")
print(("_add" in V) + " " + ("_add" in v) + " " + V.rawin("_add") + "\n")
local ks = []; foreach (k, val in V) ks.append(k); ks.sort(); print(ks.reduce(@(a, b) a + " " + b) + "\n")
try { print(typeof V.rawget("_tostring") + "\n") } catch (e) print("E " + e + "\n")
V._sub <- function(o) { return 2 }
print((v - 1) + "\n")
local t = { _add = function(o) { return 3 } }
print(typeof t._add + "\n")
class W extends V {}
print((W() + 1) + " " + W() + "\n")
try { print(typeof W._add + "\n") } catch (e) print("E " + e + "\n")
class A { _add = 5; function _tostring() { return "A" } }
print(A()._add + "\n")
class B extends A { function _tostring() { try { return "B:" + base._tostring() } catch (e) { return "B(" + e + ")" } } }
print(B().tostring() + "\n")
class C { </ k = 1 /> function _cmp(o) { return 0 } }
try { print(C.getattributes("_cmp") + "\n") } catch (e) print("E " + e + "\n")
class D { static function _typeof() { return "dd" } }
print(typeof D() + "\n")
try { print(typeof D._typeof + "\n") } catch (e) print("E " + e + "\n")
class F { function _call(t, a) { return a } }
F.rawset("_call", function(t, a) { return a * 2 })
print(F()(3) + "\n")
try { print(typeof F.rawget("_call") + "\n") } catch (e) print("E " + e + "\n")
class G { function _newmember(k, v, a, s) { print("newmember " + k + "\n") } }
G._tostring <- function() { return "g" }
print(G() + "\n")
