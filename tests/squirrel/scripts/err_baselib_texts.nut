// Error texts of the base library and the VM, as scripts see them in catch.
local cases = [
	@() [1, 2][5],
	@() [1, 2]["x"],
	@() delete [1, 2][0],
	@() delete "s".x,
	@() {}.nokey,
	@() [].pop(),
	@() [].top(),
	@() [1].remove(5),
	@() [1].insert(5, 1),
	@() [1, 2, 3].slice(2, 1),
	@() [1, 2, 3].slice(0, 10),
	@() newthread(@() 1).wakeup(),
	@() clone 5,
	@() clone print,
	@() "x".tointeger(),
	@() (5)(2),
	@() null(),
	@() [].extend(5),
	@() [].sort(5),
	@() assert(false),
	@() 1 + [],
	@() -[],
	@() 1 / 0,
	@() "a" - 1,
	@() 1 << "a",
	@() "s" instanceof 5,
	@() (class { x = 1 }).x = 5,
	@() resume 5,
	@() (@(a) a)(),
	@() {}.setdelegate(5),
]
foreach (i, f in cases) {
	try { print(i + " ok " + f() + "\n") } catch (e) print(i + " " + e + "\n")
}
print(typeof print + " " + (print + "").slice(0, 11) + " " + ((function() {}) + "").slice(0, 11) + "\n")
