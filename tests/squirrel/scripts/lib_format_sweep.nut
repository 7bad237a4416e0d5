// format over every conversion, flag, width and precision (and some it refuses) with values of every type;
// a float too large for an integer conversion gives the smallest integer.
local specs = ["%d", "%i", "%x", "%X", "%o", "%u", "%c", "%f", "%e", "%E", "%g", "%G", "%s", "%5d", "%-5d", "%05d", "%+d", "% d", "%#x",
	"%.2f", "%8.3f", "%-8.3e", "%.0f", "%#.0f", "%.10g", "%10s", "%-10s", "%.2s", "%5.1s", "%%", "%5%", "%ld", "%lld", "%hd", "%hhd", "%jd", "%zd",
	"%p", "%n", "%a", "%A", "%q", "%b", "%", "%-", "%5", "%.", "%.5", "%*d", "%-*d", "%.*f", "%'d", "%I64d", "%S", "%C", "%1$d"]
local vals = [0, 42, -42, 255, 2147483648, -9223372036854775807, 1.5, -0.25, 1e10, 3.4e38, "str", "", true, null, [1], {}]
foreach (sp in specs) {
	local line = sp + ":"
	foreach (v in vals) {
		local r
		try { r = "[" + format(sp, v) + "]" } catch (e) { r = "E(" + e + ")" }
		line += " " + r
	}
	print(line + "\n")
}
