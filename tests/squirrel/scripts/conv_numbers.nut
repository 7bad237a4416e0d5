// Strings to numbers take the longest prefix that parses: with '.', 'e' or 'E' as a float, otherwise
// as a decimal integer; floats out of the integer range become the smallest integer; -0.0 keeps its sign.
local texts = ["12", "-3", "  4", "+5", "07", "0x1F", "1e3", ".5", "-.5", "1.", "1e", "2.5e-2", "3.7",
	"12abc", "1_0", "9999999999", "1e400", "abc", "", " ", "-", "e", "abc.5", "inf"]
foreach (s in texts) {
	local i, f
	try { i = s.tointeger() } catch (e) i = e
	try { f = s.tofloat() } catch (e) f = e
	print("[" + s + "] " + i + " | " + f + "\n")
}
local big = 1e30, inf = 1e300 * 1e300
print(big.tointeger() + " " + (-big).tointeger() + " " + (inf - inf).tointeger() + " " + (2.9).tointeger() + " " + (-2.9).tointeger() + "\n")
local z = -0.0
print(-0.0 + " " + z + " " + (1.0 / z) + " " + (0.0 == -0.0) + "\n")
// two floats are equal only when their bits are: 0.0 and -0.0 differ, a NaN equals itself
local nan = inf - inf
print((nan == nan) + " " + (0 == -0.0) + " " + (0.0 <= -0.0) + " " + (0.0 >= -0.0) + " " + ([0.0].find(-0.0) == null) + "\n")
