// Comparisons between types: null orders before everything, numbers compare with each other,
// anything else raises an error that names numbers and strings by their value.
local vals = [null, 1, 2.5, "a", true, [], {}]
foreach (a in vals) {
	local row = ""
	foreach (b in vals) {
		try { row += (a < b) ? "<" : ((a > b) ? ">" : "=") } catch (e) row += "E"
	}
	print(row + "\n")
}
foreach (p in [[null, 1], [1, null], ["a", 1], [1, "abc"], [2.0, "b"], [[], {}], [2.5, true], [true, 1], ["s", null]]) {
	try { print((p[0] <=> p[1]) + "\n") } catch (e) print(e + "\n")
}
