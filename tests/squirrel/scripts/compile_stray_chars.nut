// Characters outside the language ('$', '`', '\', bytes of UTF-8) in every position reach the parser as
// tokens of their own, so the message names what was expected there; control characters are refused.
function c(src) { try { compilestring(src); print("compiled\n") } catch (e) { print(e + "\n") } }
foreach (ch in ["$", "`", "\\", "\xc3\xa9"]) {
	c("local x = 5 " + ch + " 3")
	c("local x = " + ch)
	c(ch)
	c("print(" + ch + ")")
	c("local t = {" + ch + " = 1}")
	c("local " + ch + " = 1")
	c("x." + ch)
	c("local a = [1 " + ch + " 2]")
	c("function f(" + ch + ") {}")
}
c("local y = 1 \x01 2")
c("local s = \"a\x01b\"; return s.len()")
print(compilestring("return \"a\x01b\"")().len() + "\n")
