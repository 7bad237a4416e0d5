// Base library functions and values.
collectgarbage()
local cyc = {}
cyc.self <- cyc
cyc = null
local ring = []
ring.append(ring)
ring = null
print(collectgarbage() + "\n")
local a = array(3, 0)
print(a.len() + " " + a[2] + " " + array(2).len() + " " + array(2)[1] + "\n")
print(type(1) + " " + type("s") + " " + type(null) + "\n")
assert(true)
assert(1)
try { assert(false) } catch (e) { print(e + "\n") }
try { assert(null) } catch (e) { print(e + "\n") }
local f = compilestring("return 6 * 7")
print(f() + " " + typeof f + "\n")
local g = compilestring("return vargv.len()", "named")
print(g(1, 2) + "\n")
try { compilestring("local = 1") } catch (e) { print(e + "\n") }
function selfRef() { return callee() == selfRef }
print(selfRef() + "\n")
function where(x) {
	local info = getstackinfos(2)
	return info.func + " " + info.src + " " + info.line
}
function caller() {
	local r = where(1) // not a tail call: the frame of caller stays
	return r
}
print(caller() + "\n")
function withLocals(p) {
	local q = p + 1
	return getstackinfos(1).locals
}
local locals = withLocals(10)
print(locals.p + " " + locals.q + "\n")
print(getstackinfos(100) + "\n")
print(typeof _version_ + " " + _intsize_ + " " + _floatsize_ + " " + _charsize_ + " " + typeof _versionnumber_ + "\n")
print((getroottable() == ::getroottable()) + " " + typeof getconsttable() + "\n")
enabledebuginfo(true)
print(typeof dummy + " " + typeof seterrorhandler + " " + typeof setdebughook + " " + typeof resurrectunreachable + "\n")
local root = getroottable()
local names = ["print", "error", "array", "assert", "callee", "collectgarbage", "resurrectunreachable", "compilestring",
	"dummy", "enabledebuginfo", "getconsttable", "setconsttable", "getroottable", "setroottable", "getstackinfos",
	"newthread", "seterrorhandler", "setdebughook", "suspend", "type"]
local missing = 0
foreach (n in names) if (!(n in root)) { print("missing " + n + "\n"); missing++ }
print(missing + "\n")
