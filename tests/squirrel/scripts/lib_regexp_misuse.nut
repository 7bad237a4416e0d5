// Misuse of the regexp class: instances without a pattern, foreign receivers, bad arguments, subclasses.
try { print(regexp.instance().match("a") + "\n") } catch (e) { print(e + "\n") }
class R extends regexp { function twice(s) { return match(s + s) } }
local r = R("(ab)+")
print(r.twice("ab") + " " + r.subexpcount() + "\n")
class Other { function m() {} }
try { regexp.match.call(Other(), "a") } catch (e) { print("foreign this: " + e + "\n") }
try { regexp(5); print("no error\n") } catch (e) { print("non-string pattern rejected\n") }
try { regexp("a").search("abc", 10) } catch (e) { print(e + "\n") }
try { regexp("a").search("abc", -1) } catch (e) { print(e + "\n") }
local rr = regexp("a")
rr.constructor("b+")
print(rr.match("bbb") + "\n")
try { regexp("\0") } catch (e) { print(e + "\n") }
