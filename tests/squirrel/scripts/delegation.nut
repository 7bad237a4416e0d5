// Table delegation: reads fall through, raw access skips the delegate, metamethods come from it.
local proto = { greet = function() { return "hello from " + name }, b = 2 }
local t = { name = "t" }
print((t.setdelegate(proto) == t) + "\n")
print(t.greet() + " " + t.b + "\n")
print(("b" in t) + " " + t.rawin("b") + " " + ("name" in t) + "\n")
try { print(t.rawget("b")) } catch (e) { print(e + "\n") }
print((t.getdelegate() == proto) + "\n")
t.rawset("b", 5)
print(t.b + " " + proto.b + "\n")
t.rawdelete("b")
print(t.b + "\n")
local ops = {
	_add = function(o) { return "added " + o },
	_newslot = function(k, v) { rawset(k, v + "!") },
	_delslot = function(k) { print("deleting " + k + "\n"); rawdelete(k) },
	_tostring = function() { return "custom table" }
}
local u = {}.setdelegate(ops)
print((u + 1) + "\n")
u.slot <- "v"
print(u.rawget("slot") + "\n")
delete u.slot
print(u.rawin("slot") + " " + u + "\n")
local virtual = {}.setdelegate({ _get = function(k) { return "virtual " + k } })
print(virtual.anything + "\n")
local own = { _add = function(o) { return "own" } }
try { print(own + 1) } catch (e) { print(e + "\n") }
local chain = {}.setdelegate({}.setdelegate({ deep = "deep value" }))
print(chain.deep + "\n")
t.setdelegate(null)
print((t.getdelegate() == null) + "\n")
try { print(t.greet()) } catch (e) { print(e + "\n") }
local d1 = {}, d2 = {}
d1.setdelegate(d2)
try { d2.setdelegate(d1) } catch (e) { print(e + "\n") }
