// String functions over seeded random texts: split, strip, case, find, conversions, format, regexp search,
// comparison, indexing; and find at the end of the text, which finds nothing, not even "".
srand(3)
local chars = ["a", "B", " ", ",", "\t", "1", "9", ".", "-", "e", "x", "\n", ";", "Z"]
function rs() { local s = ""; local n = rand() % 9; for (local i = 0; i < n; i++) s += chars[rand() % chars.len()]; return s }
local log = ""
for (local i = 0; i < 2000; i++) {
	local s = rs(), op = rand() % 11
	local r
	try {
		switch (op) {
		case 0: { local sep = [",", " ", ",;", "a", "\t\n"][rand() % 5]; local p = split(s, sep); r = p.len() + ":" + (p.len() ? p.reduce(@(a, b) a + "|" + b) : ""); break }
		case 1: r = "<" + strip(s) + ">"; break
		case 2: r = "<" + lstrip(s) + "><" + rstrip(s) + ">"; break
		case 3: r = s.tolower() + s.toupper(); break
		case 4: r = s.find(rs()); break
		case 5: r = s.tointeger(); break
		case 6: r = s.tofloat(); break
		case 7: r = format("%s|%5s|%-4.2s", s, s, s); break
		case 8: { local m = regexp("[a-z]+").search(s); r = m ? m.begin + "-" + m.end : "nomatch"; break }
		case 9: r = (s < rs()) + "" + (s == s + "") + (s <=> "a"); break
		case 10: r = s.len() + ":" + (s.len() ? s[0] : "-"); break
		}
	} catch (e) { r = "E:" + e }
	log += op + ":" + (r == null ? "n" : r) + ";"
	if (i % 30 == 29) { print(log + "\n"); log = "" }
}
print(("".find("") == null) + " " + ("a".find("") == null) + " " + ("".find("a") == null) + " " + ("ab".find("", 2) == null) + " " + ("ab".find("", 1) == null) + " " + ("ab".find("b", 2) == null)+ "\n")
