// Every global function of the base, math, string, blob and system libraries called with a set of
// argument lists: the counts and types each accepts and the texts of the refusals.
local names = ["array", "assert", "callee", "collectgarbage", "compilestring", "dummy", "enabledebuginfo", "getconsttable",
	"getroottable", "getstackinfos", "newthread", "resurrectunreachable", "type",
	"abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "exp", "fabs", "floor", "log", "log10", "pow", "rand", "sin", "sqrt", "srand", "tan",
	"format", "strip", "lstrip", "rstrip", "split", "regexp",
	"casti2f", "swap4", "swapfloat", "blob",
	"getenv", "clock", "time", "date"]
local argsets = [[], ["x"], [1], [2.5], [null], [1, 2], ["a", "b"], ["a", 1, 2], [[1]], [{}], [true]]
foreach (n in names) {
	foreach (ai, args in argsets) {
		local call = [getroottable()]
		call.extend(args)
		local res
		try {
			local r = getroottable()[n].acall(call)
			local ty = typeof r
			if (n == "clock" || n == "time" || n == "rand" || n == "date" || n == "collectgarbage") res = ty
			else if (ty == "string" && r.find("0x") == null) res = "str:" + r
			else if (ty == "integer" || ty == "bool") res = ty + ":" + r
			else if (ty == "float") res = "float:" + format("%.4f", r)
			else res = ty
		} catch (e) { res = "E " + e }
		print(n + "(" + ai + ") " + res + "\n")
	}
}
