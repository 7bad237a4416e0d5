// String library: format, strip, lstrip, rstrip and split.
print(format("%d|%5d|%-5d|%05d|%+d", 42, 42, 42, 42, 42) + "\n")
print(format("%x %X %o %c %i", 255, 255, 8, 65, -3) + "\n")
print(format("%.2f %e %g %5.1f", 3.14159, 1234.5, 0.0001, 3.14159) + "\n")
print(format("%s and %s", "this", "that") + "\n")
print(format("%10s|%-10s|%.2s|", "r", "l", "truncated") + "\n")
print(format("100%%") + " " + format("") + "|" + format("no conversions") + "\n")
print(format("%d %d", 3.9, -3.9) + " " + format("%f", 2) + "\n")
print(format("%d", 0x7fffffffffffffff) + "\n")
try { format("%s", 5) } catch (e) { print(e + "\n") }
try { format("%d", "x"); print("no error\n") } catch (e) { print("integer expected\n") }
try { format("%d"); print("no error\n") } catch (e) { print("missing argument\n") }
// an embedded NUL ends a C format string elsewhere and reads past it; here it is refused
try { format("%\0d", 1); print("no error\n") } catch (e) { print(e + "\n") }
try { format("%q", 1); print("no error\n") } catch (e) { print(e + "\n") }
try { format("%", 1); print("no error\n") } catch (e) { print(e + "\n") }
print(strip("  a b  ") + "|" + lstrip("  a b  ") + "|" + rstrip("  a b  ") + "|\n")
print(strip(" \t\n x \r\n") + "|" + strip("") + "|" + strip("   ") + "|" + lstrip("x ") + "|" + rstrip(" x") + "|\n")
function show(a) {
	local s = a.len() + ":"
	foreach (v in a) s += "[" + v + "]"
	return s
}
print(show(split("a,b,,c", ",")) + "\n")
print(show(split("a b;c", " ;")) + "\n")
print(show(split("", ",")) + " " + show(split(",,,", ",")) + "\n")
try { split("abc", "") } catch (e) { print(e + "\n") }
print(show(split(",lead and trail,", ",")) + "\n")
try { strip(5); print("no error\n") } catch (e) { print("strip needs a string\n") }
