// The locals an error report lists: a local whose block, loop or branch ended just before the faulting
// instruction is gone; one whose initialiser faults is not there yet.
function a() { local q = 1; local x = q.y }
function b() { local s = "a"; { local inner = 1; } throw s }
function c() { local s = "a"; if (s) { local inner = 1 } else { local other = 2 } throw s }
function d() { local s = "a"; foreach (v in [1]) { }; throw s }
function e() { local s = "a"; while (false) { local w = 1 }; throw s }
function f() { local s = "a"; local fn = function() { return s }; { local cap = 1; local cl = function() { return cap } } throw s }
function g() { for (local i = 0; i < 2; i++) { if (i == 1) null.x } }
function h() { local t = 0; for (; t < 2; t++) {}; null.x }
seterrorhandler(function(e) {
	local info = getstackinfos(2)
	local ks = []
	foreach (k, v in info.locals) ks.append(k)
	ks.sort()
	print(info.func + ": " + ks.reduce(@(a, b) a + " " + b) + "\n")
})
foreach (fn in [a, b, c, d, e, f, g, h]) { local t = newthread(fn); try { t.call() } catch (ex) {} }
