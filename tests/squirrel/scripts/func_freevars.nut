// Free variables are shared by reference between a function and the closures it creates.
function makeCounter() {
	local n = 0
	return {
		inc = function() { n++; return n },
		get = function() { return n }
	}
}
local c = makeCounter()
c.inc(); c.inc()
print(c.get() + "\n")
local d = makeCounter()
d.inc()
print(c.get() + " " + d.get() + "\n")
local x = 1
local setX = function(v) { x = v }
local getX = @() x
setX(42)
print(x + " " + getX() + "\n")
x = 7
print(getX() + "\n")
local fns = []
foreach (i, v in [10, 20, 30]) fns.append(@() v)
print(fns[0]() + " " + fns[1]() + " " + fns[2]() + "\n")
local gs = []
for (local i = 0; i < 3; i++) {
	local copy = i
	gs.append(@() copy)
}
print(gs[0]() + " " + gs[1]() + " " + gs[2]() + "\n")
function nest() {
	local depth = "outer"
	local f1 = function() {
		local f2 = function() { return depth + "!" }
		return f2()
	}
	depth = "changed"
	return f1()
}
print(nest() + "\n")
