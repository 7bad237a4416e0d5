// Characters are signed bytes: indexing a string, iterating it and character literals give -128..127;
// "\x" takes up to four hex digits and keeps the low byte.
print("\x41" + "|" + "\x414".len() + "|" + "\x00414".len() + "|" + "\x4142".len() + "|" + "\x7e".len() + "\n")
foreach (s in ["\x141", "\x0041", "\x00000041", "\x1234", "\xfff", "\xe9", "caf\xc3\xa9"]) {
	local codes = ""
	foreach (c in s) codes += c + " "
	print(s.len() + ": " + codes + "\n")
}
local s = "\xc3\xa9"
print(s[0] + " " + s[1] + " " + (233).tochar()[0] + " " + format("%d", s[0]) + " " + ('\xff') + " " + ('\x7f') + "\n")
print(("\xe9" == (233).tochar()) + " " + (s[0] < 0) + " " + (-61).tochar().len() + "\n")
local b = blob(1)
b[0] = 233
print(b[0] + "\n")
