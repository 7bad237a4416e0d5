// Memory: one million closures held at once, each over its own free variable.
local fns = array(1000000)
for (local i = 0; i < 1000000; i++) {
	local k = i
	fns[i] = function() { return k }
}
print("holding " + fns.len() + " closures, last " + fns[999999]() + "\n")
