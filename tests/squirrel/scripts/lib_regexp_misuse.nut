// Misuse of the regexp class: instances without a pattern, foreign receivers, bad arguments, subclasses.
try { print(regexp.instance().match("a") + "\n") } catch (e) { print(e + "\n") }
class R extends regexp { function twice(s) { return match(s + s) } }
local r = R("(ab)+")
print(r.twice("ab") + " " + r.subexpcount() + "\n")
class Other { function m() {} }
try { regexp.match.call(Other(), "a") } catch (e) { print("foreign this: " + e + "\n") }
try { regexp(5); print("no error\n") } catch (e) { print("non-string pattern rejected\n") }
// a start outside the text finds nothing
print((regexp("a").search("abc", 10) == null) + " " + (regexp("a").capture("abc", -1) == null) + "\n")
local rr = regexp("a")
rr.constructor("b+")
print(rr.match("bbb") + "\n")
// the pattern is a C string: it ends at a NUL, and an empty pattern is refused
try { regexp("\0") } catch (e) { print(e + "\n") }
