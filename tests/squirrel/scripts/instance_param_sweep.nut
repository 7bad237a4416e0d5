// The methods of the blob, file and regexp classes called with a set of argument lists; their
// metamethods are not members (o._typeof does not exist; on a blob it reaches _get).
local fn = "/tmp/sq_nut_sweep_" + time() + "_" + (clock() * 1000000).tointeger() + ".bin"
local methods = {
	blob = ["readblob", "readn", "writeblob", "writen", "seek", "tell", "len", "eos", "flush", "resize", "swap2", "swap4", "_get", "_set", "_typeof", "_nexti"],
	file = ["readblob", "readn", "writeblob", "writen", "seek", "tell", "len", "eos", "flush", "close", "_typeof"],
	regexp = ["search", "match", "capture", "subexpcount", "_typeof"]
}
local argsets = [[], ["x"], [1], [2.5], [null], [1, 2], ["a", "b"], ['i'], [5, 'b'], [0, 'e'], [blob(2)], [1, 2, 3]]
foreach (tn in ["blob", "file", "regexp"]) {
	foreach (m in methods[tn]) {
		foreach (ai, args in argsets) {
			local o = tn == "blob" ? blob(8) : tn == "file" ? file(fn, "wb+") : regexp("a(b)?")
			local call = [o]
			call.extend(args)
			local res
			try {
				local r = o[m].acall(call)
				local ty = typeof r
				if (ty == "string" && r.find("0x") == null) res = "str:" + r
				else if (ty == "integer" || ty == "bool" || ty == "float") res = ty + ":" + r
				else res = ty
			} catch (e) { res = "E " + e }
			print(tn + "." + m + "(" + ai + ") " + res + "\n")
			if (tn == "file") o.close()
		}
	}
}
remove(fn)
