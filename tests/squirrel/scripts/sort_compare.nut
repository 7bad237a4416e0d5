// array.sort: heap-sort order for elements that compare equal, and what comparison functions may return.
function show(a) { local s = ""; foreach (x in a) s += (typeof x == "table" ? x.id : x) + ","; return s }
local ties = []
for (local i = 0; i < 17; i++) ties.append({ k = i % 3, id = i })
ties.sort(@(x, y) x.k <=> y.k)
print(show(ties) + "\n")
local same = [5, 3, 9, 1, 7, 3, 8, 2, 6, 4, 0, 9]
same.sort(@(x, y) 0)
print(show(same) + "\n")
local cmps = [
	@(a, b) b <=> a,
	@(a, b) (b - a).tofloat(),
	@(a, b) (a - b) * 0.1,
	@(a, b) null,
	@(a, b) "x",
	@(a) 1,
	function(a, b) { throw "boom" },
	function(a, b) { throw null },
	5,
]
foreach (i, c in cmps) {
	local arr = [3, 1, 2, 5, 4]
	try { arr.sort(c); print(i + " " + show(arr) + "\n") } catch (e) print(i + " " + e + "\n")
}
local mixed = [3, null, 1.5, null, -2]
mixed.sort()
print(mixed.len() + " " + mixed[2] + " " + mixed[4] + "\n")
