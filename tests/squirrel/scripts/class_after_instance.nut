// What a class accepts once it has an instance: only functions may be added or replaced with '<-';
// rawset of anything else is silently not stored. Also "function constructor" as a member and
// acall without even `this`.
class A { v = 0; static s = 1; function f() {} }
function tryAll(codes) {
	foreach (code in codes) {
		try { compilestring(code)(); print(code + " ok " + (typeof A.v == "function" ? "function" : A.v) + " " + A.s + "\n") } catch (e) { print(code + ": " + e + "\n") }
	}
}
tryAll(["A.rawset(\"v\", 5)", "A.v = 5", "A.s <- 2", "A.rawset(\"s\", 3)"])
local a = A()
tryAll(["A.rawset(\"v\", 6)", "A.v = 6", "A.s <- 4", "A.rawset(\"s\", 5)", "A.rawset(\"nn\", 5)", "A.v <- 7",
        "A.newf <- 3", "A.f <- 1", "A.g <- function() {}", "A.f <- function() {}", "A.v <- function() {}",
        "A.str <- \"x\"", "A.nul <- null", "A.tbl <- {}", "A.cls <- class {}"])
print(("nn" in A) + " " + typeof A.v + " " + ("g" in a) + "\n")
class C {
	x = 0
	function constructor(v) { x = v }
}
print(C(4).x + "\n")
local t = { function constructor() { return "ctor slot" } }
print(t.constructor() + "\n")
try { (function() { return 1 }).acall([]) } catch (e) { print(e + "\n") }
