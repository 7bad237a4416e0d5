// tostring and weakref of the remaining kinds; generator, thread and weakref delegates.
function gen() { yield 1 }
class C {}
local values = { generator = gen(), thread = newthread(gen), ["class"] = C, instance = C(), array = [], string = "s" }
local names = []
foreach (k, v in values) names.append(k)
names.sort()
foreach (k in names) {
	local v = values[k]
	local w = v.weakref()
	print(k + " " + typeof w + " " + (w.ref() == v) + " " + (typeof v.tostring()) + "\n")
}
local g = gen()
print(g.tostring().slice(0, 11) + " " + g.getstatus() + "\n")
local t = newthread(function() { suspend(1) })
print(t.getstatus() + " " + t.tostring().slice(0, 8) + "\n")
t.call()
print(t.getstatus() + "\n")
local info = t.getstackinfos(0)
print(typeof info + " " + typeof info.line + "\n")
local target = {}
local w = target.weakref()
print(typeof w.weakref() + " " + typeof w.tostring() + " " + (w.ref() == target) + "\n")
print([1, 2].tostring().slice(0, 7) + " " + "s".tostring() + "\n")
