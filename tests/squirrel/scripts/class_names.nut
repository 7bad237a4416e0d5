// The name of a class statement is any expression naming a slot: A, a.b.C, ::C, t[k]; a local, a call
// or a constant is refused once the whole expression is read.
function c(src) { try { compilestring(src)(); print("ok: " + src + "\n") } catch (e) { print(e + ": " + src + "\n") } }
c("class { }")
c("class 5 {}")
c("class a() {}")
c("class \"x\" {}")
c("class (X) {}")
c("local a = 1; class a {}")
c("function f() { local x = 1; return function() { class x {} } }")
c("class Top {}")
c("class ::Rooted {}")
c("NS <- {}; class NS.Inner {}")
c("local t = {}; local k = \"K\"; class t[k] extends (class {}) {}; ::got <- typeof t.K")
print(typeof Top + " " + typeof Rooted + " " + typeof NS.Inner + " " + got + "\n")
c("class Missing.B {}")
