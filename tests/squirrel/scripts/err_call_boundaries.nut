// Which calls report an error to the error handler on their own: call and acall do for an error raised
// while the called script runs, even when a try outside catches it; pcall, pacall, natives, wrong
// arguments and generator creation do not; a thread's first call does for its wrong arguments.
function h(a) { }
function f(...) { local q = 1; null.x }
local cases = [
	@() f.call(1), @() f.pcall(1), @() f.acall([1]), @() f.pacall([1]), @() h.call(1, 2, 3), @() print.call(1, [], 2),
	@() [].pop.call([]), @() (function() { yield 1 }).call(1, 2), @() h.acall([1, 2, 3]), @() newthread(h).call(1, 2, 3),
	@() [1].map(f), @() compilestring("null.y")()
]
foreach (i, c in cases) {
	try { c() } catch (e) { print(i + " caught " + e + "\n") }
}
function g() { local inner = 2; f.call(2) }
g()
