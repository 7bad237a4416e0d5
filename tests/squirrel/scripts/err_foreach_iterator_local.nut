// A foreach keeps its iterator state in a local "@ITERATOR@" that a frame's locals list only when the
// container is a local slot (a local, a parameter, a local in parentheses), not for a computed one.
function a(p) { foreach (k, v in p) null.x }
function b(_) { local o = [1]; foreach (k, v in o) null.x }
function c(_) { foreach (k, v in [1]) null.x }
function d(_) { local fi = [1]; foreach (k, v in (fi)) null.x }
function f(_) { local t = { a = 1 }; foreach (k, v in t) null.x }
function g(_) { local t = { a = [1] }; foreach (k, v in t.a) null.x }
function h(_) { local x = 1; foreach (v in [x]) null.x }
function i(_) { local arr = [1, 2, 3]; foreach (k, v in arr) { if (k == 2) null.x } }
seterrorhandler(function(err) {
	local info = getstackinfos(2)
	local ks = []
	foreach (k, v in info.locals) ks.append(k + "=" + (typeof v == "integer" ? v : typeof v))
	ks.sort()
	print(info.func + ": " + ks.reduce(@(p, q) p + " " + q) + "\n")
})
foreach (fn in [a, b, c, d, f, g, h, i]) { local t = newthread(fn); try { t.call([1]) } catch (ex) {} }

local container = [5, 6]
foreach (k, v in container) { if (k == 1) null.x }
