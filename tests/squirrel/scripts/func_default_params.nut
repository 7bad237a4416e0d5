// Default parameter values are computed once, in the enclosing function, when the closure is made.
function f(a, b = 10, c = "c") { return a + "," + b + "," + c }
print(f(1) + "\n")
print(f(1, 2) + "\n")
print(f(1, 2, 3) + "\n")
local counter = 0
function next() { return ++counter }
function g(x = next()) { return x }
print(g() + " " + g() + " " + g(100) + " " + g() + "\n")
try { f() } catch (e) { print(e + "\n") }
try { f(1, 2, 3, 4) } catch (e) { print(e + "\n") }
local lam = @(p, q = 5) p * q
print(lam(3) + " " + lam(3, 3) + "\n")
// the values belong to the closure: made in a loop, each closure keeps the value of its own time
local makers = []
for (local i = 0; i < 3; i++) makers.append(function(x = i * 10) { return x })
foreach (m in makers) print(m() + " ")
print("\n")
local shared = []
function push(v, into = shared) { into.append(v); return into.len() }
print(push(1) + " " + push(2) + " " + shared.len() + "\n")
// they are computed in the enclosing scope, where the function's own parameters do not exist
try { compilestring("function p(a, b = a) { return b }; return p(1)")() } catch (e) print(e + "\n")
function gen(n = 2) { for (local i = 0; i < n; i++) yield i }
foreach (v in gen()) print(v + " ")
print("\n")
local bound = push.bindenv({})
print(bound(3) + "\n")
// getinfos lists the default values, and vargv for a varargs function
function listed(a, b = 3, c = "x") {}
function vararg(a, ...) {}
foreach (f in [listed, vararg]) {
	local i = f.getinfos()
	local s = ""
	foreach (p in i.parameters) s += p + " "
	s += "| "
	foreach (d in i.defparams) s += d + " "
	print(s + "| " + i.varargs + "\n")
}
