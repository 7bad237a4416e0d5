// Limits of the compiler that ordinary scripts can reach: more literals in one function than an
// instruction field holds, long else-if chains, and a byte-order mark (see lex_bom.nut).
function join(parts) {  // pairwise, so that building the source stays linear
	while (parts.len() > 1) {
		local next = []
		for (local i = 0; i < parts.len(); i += 2) next.append(i + 1 < parts.len() ? parts[i] + parts[i + 1] : parts[i])
		parts = next
	}
	return parts[0]
}
local items = ["return ["]
for (local i = 0; i < 70000; i++) items.append("\"s" + i + "\"," + i + ".5,")
items.append("]")
local arr = compilestring(join(items))()
print(arr.len() + " " + arr[0] + " " + arr[139998] + " " + arr[139999] + "\n")
local chain = ["local x = 399; if (x == 0) { x = 0 }"]
for (local i = 1; i < 400; i++) chain.append(" else if (x == " + i + ") { x = -" + i + " }")
chain.append(" else { x = 1 }\nreturn x")
print(compilestring(join(chain))() + "\n")
