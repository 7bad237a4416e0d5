// Local variables: block scope, shadowing, redeclaration, and lookup order local > this > root.
local a = 1
{
	local a = 2
	print(a + "\n")
	{
		local b = a * 10
		print(b + "\n")
	}
}
print(a + "\n")
local a = 3
print(a + "\n")
local x, y = 4, z
print(x + " " + y + " " + z + "\n")
g <- "root value"
function readG() { return g }
print(readG() + "\n")
local g = "local value"
print(g + " " + ::g + " " + readG() + "\n")
try { undefinedName = 1 } catch (e) { print(e + "\n") }
try { print(undefinedName) } catch (e) { print(e + "\n") }
newSlot <- 10
newSlot = 11
print(newSlot + " " + ("newSlot" in getroottable()) + "\n")
local function notRecursive(n) { return n == 0 ? 0 : notRecursive(n - 1) }
try { notRecursive(2) } catch (e) { print(e + "\n") }
function outer() {
	local v = 1
	for (local i = 0; i < 3; i++) v *= 2
	return v
}
print(outer() + "\n")
