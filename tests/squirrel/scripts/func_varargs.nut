// Variable argument lists: vargv in declared functions, in lambdas and in the main script.
// args: first second "third arg"
function count(...) { return vargv.len() }
function join(sep, ...) {
	local s = ""
	foreach (i, v in vargv) s += (i > 0 ? sep : "") + v
	return s
}
print(count() + " " + count(1) + " " + count(1, 2, 3) + "\n")
print(join("-", "a", "b", "c") + "\n")
print(join("-") + "|\n")
print(typeof vargv + " " + vargv.len() + "\n")
foreach (a in vargv) print("[" + a + "] " + typeof a + "\n")
local lam = @(...) vargv.len()
print(lam(1, 2) + "\n")
function passOn(...) {
	local args = [this]
	foreach (v in vargv) args.append(v)
	return count.acall(args)
}
print(passOn(7, 8, 9, 10) + "\n")
