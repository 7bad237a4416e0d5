// Delegation: writes to a key held only by a delegate go to that delegate, the built-in table methods
// come before a catch-all _get, clone calls _cloned, and _newmember sees class-body members only.
local d2 = { deep = 1 }
local d1 = { near = 1 }.setdelegate(d2)
local t = { own = 1 }.setdelegate(d1)
t.near = 2
t.deep = 3
print(d1.near + " " + d2.deep + " " + t.rawin("near") + " " + t.rawin("deep") + "\n")
try { t.missing = 1 } catch (e) print(e + "\n")
local logger = { _set = function(k, v) { print("_set " + k + "\n") }, held = 0 }
local t2 = {}.setdelegate(logger)
t2.held = 5
t2.other = 6
print(logger.held + "\n")
local catchall = {}.setdelegate({ _get = function(k) { return "got " + k } })
print(catchall.len() + " " + typeof catchall.rawget + " " + catchall.anything + "\n")
local proto = { _cloned = function(src) { print("cloned from " + src.n + "\n") } }
local orig = { n = 1 }.setdelegate(proto)
local copy = clone orig
print((copy.getdelegate() == proto) + " " + copy.n + "\n")
class Watched {
	function _newmember(key, value, attrs, isstatic) {
		print("_newmember " + key + " " + (attrs == null ? "-" : attrs.tag) + " " + isstatic + "\n")
		rawnewmember(key, value, attrs, isstatic)
	}
}
class Child extends Watched {
	</ tag = "t" /> field = 1
	static shared = 2
	function method() { return field }
}
Child.later <- 3
Child.newmember("viaMethod", 4)
print(("later" in Child) + " " + ("viaMethod" in Child) + " " + Child().method() + "\n")
class Odd { function _tostring() { return 5 } }
print(("" + Odd()).slice(0, 10) + "\n")
