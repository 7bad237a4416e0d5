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
