// switch: any case value, comparison with ==, fall-through, default and break.
function classify(v) {
	switch (v) {
		case 1: return "one"
		case "two": return "string two"
		case 3.5: return "three and a half"
		case null: return "null"
		default: return "other"
	}
}
print(classify(1) + " " + classify("two") + " " + classify(3.5) + " " + classify(null) + " " + classify([]) + " " + classify(1.0) + "\n")
local log = ""
switch (2) {
	case 1: log += "a"
	case 2: log += "b"
	case 3: log += "c"; break
	case 4: log += "d"
}
print(log + "\n")
local x = 10
switch (x) { case 5 + 5: print("computed case\n"); break; default: print("default\n") }
switch (99) { case 1: print("no\n") }
print("no match and no default\n")
local n = 0
for (local i = 0; i < 4; i++) {
	switch (i) {
		case 1: continue
		default: n += i
	}
}
print(n + "\n")
switch ("empty") {}
print("empty switch\n")
