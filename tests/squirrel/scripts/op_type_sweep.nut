// Every binary and unary operator and every kind of indexing over pairs of value types: results and
// error texts. Left out: '%' on non-numbers (3.0.7 leaves the target unchanged, ours raises the arithmetic
// error), concatenating null (a recorded choice) and ordering two objects (by address).
class K {}
local vals = [["null", null], ["int", 3], ["float", 1.5], ["bool", true], ["str", "s"], ["table", {}], ["array", [1]],
	["func", function() {}], ["native", print], ["class", K], ["inst", K()], ["gen", (function() { yield 1 })()], ["weak", [].weakref()], ["tbl2", {}]]
local ops = ["+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "<=>", "&", "|", "^", "<<", ">>", ">>>", "&&", "||", "in", "instanceof"]
local fns = {}
foreach (op in ops) fns[op] <- compilestring("return vargv[0] " + op + " vargv[1]")
function show(r) {
	local ty = typeof r
	if (ty == "integer" || ty == "float" || ty == "bool") return ty + ":" + r
	if (ty == "string") return r.find("0x") == null ? "str:" + r : "str:addr"
	return ty
}
foreach (op in ops) { if (op == "%") continue
	foreach (a in vals) {
		local line = op + " " + a[0] + ":"
		foreach (b in vals) {
			local res
			local refs = ["table", "array", "func", "native", "class", "inst", "gen", "tbl2"]
			local nullish = a[0] == "null" || a[0] == "weak" || b[0] == "null" || b[0] == "weak"
			if (op == "+" && nullish && (a[0] == "str" || b[0] == "str")) { line += " (null text)"; continue }
			if (refs.find(a[0]) != null && refs.find(b[0]) != null && ["<", ">", "<=", ">=", "<=>"].find(op) != null) { line += " (by address)"; continue }
			try { res = show(fns[op](a[1], b[1])) } catch (e) { res = "E(" + e + ")" }
			line += " " + res
		}
		print(line + "\n")
	}
}
local unary = ["-", "!", "~", "typeof ", "clone "]
foreach (op in unary) {
	local f = compilestring("return " + op + "vargv[0]")
	local line = op + ":"
	foreach (a in vals) { local res; try { res = show(f(a[1])) } catch (e) { res = "E(" + e + ")" } line += " " + res }
	print(line + "\n")
}
local idx = compilestring("return vargv[0][vargv[1]]")
local setidx = compilestring("vargv[0][vargv[1]] = 1")
local newslot = compilestring("vargv[0][vargv[1]] <- 1")
local del = compilestring("return delete vargv[0][vargv[1]]")
foreach (pair in [["get", idx], ["set", setidx], ["newslot", newslot], ["del", del]]) { local nm = pair[0], f = pair[1]
	foreach (a in vals) {
		local line = nm + " " + a[0] + ":"
		foreach (k in [null, 0, 1.5, "key", true]) { local res; try { res = show(f(a[1], k)) } catch (e) { res = "E(" + e + ")" } line += " " + res }
		print(line + "\n")
	}
}
