// Every default-delegate method of every type called with a set of argument lists: which counts and
// types each accepts, what it returns, and the texts of the refusals.
class K { x = 1; function m() {} }
local objs = {
	table = { a = 1 }, array = [3, 1, 2], string = "hello", integer = 5, float = 2.5, bool = true,
	closure = function(a) { return a }, native = print, gen = (function() { yield 1 })(), thread = newthread(function() {}),
	cls = K, inst = K(), weak = [].weakref()
}
local methods = {
	table = ["len", "rawget", "rawset", "rawdelete", "rawin", "weakref", "tostring", "clear", "setdelegate", "getdelegate"],
	array = ["len", "append", "push", "extend", "pop", "top", "insert", "remove", "resize", "sort", "reverse", "slice", "weakref", "tostring", "clear", "map", "apply", "reduce", "filter", "find"],
	string = ["len", "tointeger", "tofloat", "tostring", "slice", "find", "tolower", "toupper", "weakref"],
	integer = ["tointeger", "tofloat", "tostring", "tochar", "weakref"],
	float = ["tointeger", "tofloat", "tostring", "tochar", "weakref"],
	bool = ["tointeger", "tofloat", "tostring", "tochar", "weakref"],
	closure = ["call", "pcall", "acall", "pacall", "bindenv", "getinfos", "tostring", "weakref"],
	native = ["call", "pcall", "acall", "pacall", "bindenv", "getinfos", "tostring", "weakref"],
	gen = ["getstatus", "tostring", "weakref"],
	thread = ["call", "wakeup", "getstatus", "getstackinfos", "tostring", "weakref"],
	cls = ["getattributes", "setattributes", "rawget", "rawset", "rawin", "newmember", "rawnewmember", "instance", "getbase", "tostring", "weakref"],
	inst = ["getclass", "rawget", "rawset", "rawin", "tostring", "weakref"],
	weak = ["ref", "tostring", "weakref"]
}
local argsets = [[], ["x"], [1], [null], [1, 2], ["a", "b", "c"], [[1]], [{}]]
local order = ["table", "array", "string", "integer", "float", "bool", "closure", "native", "gen", "thread", "cls", "inst", "weak"]
foreach (tn in order) {
	foreach (m in methods[tn]) {
		foreach (ai, args in argsets) {
			local o = objs[tn]
			if (tn == "table") o = { a = 1 }
			if (tn == "array") o = [3, 1, 2]
			local res
			try {
				local call = [o]; call.extend(args)
				local r = o[m].acall(call)
				local ty = typeof r
				res = ty == "string" && r.find("0x") == null ? "str:" + r : ty
			} catch (e) { res = "E " + e }
			print(tn + "." + m + "(" + ai + ") " + res + "\n")
		}
	}
}
