// Generators: yield, resume, status, return, errors and foreach.
function gen(n) {
	for (local i = 1; i <= n; i++) yield i * 10
	return "done"
}
local g = gen(3)
print(typeof g + " " + g.getstatus() + "\n")
print(resume g + " " + resume g + " " + resume g + "\n")
print(g.getstatus() + "\n")
print(resume g + " " + g.getstatus() + "\n")
try { resume g } catch (e) { print(e + "\n") }
foreach (v in gen(4)) print(v + " ")
print("\n")
foreach (i, v in gen(2)) print(i + ":" + v + " ")
print("\n")
function selfStatus() {
	yield ::statusHolder.g.getstatus()
}
::statusHolder <- {}
statusHolder.g <- selfStatus()
print(resume statusHolder.g + "\n")
function fails() { yield 1; throw "generator error" }
local f = fails()
resume f
try { resume f } catch (e) { print(e + " " + f.getstatus() + "\n") }
function fib() {
	local a = 0, b = 1
	while (true) { yield a; local t = a + b; a = b; b = t }
}
local fg = fib(), out = []
for (local i = 0; i < 10; i++) out.append(resume fg)
foreach (v in out) print(v + " ")
print("\n")
function active() { yield resume ::activeHolder }
::activeHolder <- active()
try { resume activeHolder } catch (e) { print(e + "\n") }
try { local x = 5; resume x } catch (e) { print(e + "\n") }
function noYieldValue() { yield; yield }
local ny = noYieldValue()
print(resume ny + "\n")
