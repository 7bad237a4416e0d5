// try/catch/throw with values of any type, nesting, rethrow, and errors crossing function calls.
try { throw "text" } catch (e) { print(typeof e + " " + e + "\n") }
try { throw 42 } catch (e) { print(typeof e + " " + e + "\n") }
try { throw { code = 7 } } catch (e) { print(typeof e + " " + e.code + "\n") }
try { throw null } catch (e) { print(typeof e + "\n") }
function thrower(depth) { if (depth == 0) throw "deep"; thrower(depth - 1) }
try { thrower(5) } catch (e) { print("caught " + e + "\n") }
try {
	try { throw "inner" } catch (e) { print("inner caught " + e + "\n"); throw "rethrown " + e }
} catch (e) { print("outer caught " + e + "\n") }
local order = []
function withTry() {
	try { order.append("try"); return "returned" } catch (e) { order.append("catch") }
}
print(withTry() + " " + order.len() + "\n")
local count = 0
for (local i = 0; i < 5; i++) {
	try { if (i % 2) throw i; count += 10 } catch (e) { count += e }
}
print(count + "\n")
function runtimeError() { local t = {}; return t.missing }
try { runtimeError() } catch (e) { print(e + "\n") }
try { [].top() } catch (e) { print(e + "\n") }
class MyError { msg = null; constructor(m) { msg = m } }
try { throw MyError("custom") } catch (e) { print((e instanceof MyError) + " " + e.msg + "\n") }
local r = 0
while (true) { try { r++; if (r == 3) break } catch (e) {} }
print(r + "\n")
function gen() { try { yield 1; throw "in generator" } catch (e) { yield e } }
local g = gen()
print(resume g + " " + resume g + "\n")
try { assert(1 == 2) } catch (e) { print(e + "\n") }
