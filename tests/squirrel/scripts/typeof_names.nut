// typeof and type() for every value kind.
class C {}
function gen() { yield 1 }
local values = [1, 1.5, true, null, "s", {}, [], print, function() {}, gen(), C, C(), newthread(function() {})]
foreach (v in values) print(typeof v + " ")
print("\n")
foreach (v in values) print(type(v) + " ")
print("\n")
class T { function _typeof() { return "custom" } }
print(typeof T() + " " + type(T()) + "\n")
print((typeof typeof 1) + "\n")
local keep = {}
local w = keep.weakref()
print(typeof w + " " + type(w) + "\n")
local holder = [w]
print(typeof holder[0] + "\n")
