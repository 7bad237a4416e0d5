// An index that starts on the next line ("[" after a line break) is refused, in statements, arguments,
// and table, class and array constructors; "(" and "." on the next line continue the expression.
function c(src) { try { compilestring(src)(); print("ran: " + src.len() + "\n") } catch (e) { print(e + "\n") } }
foreach (src in ["local a = [1]\n[0]", "local a = 5\n[1].len()", "local t = { [1] = 2\n[2] = 3 }", "print(1)\n[1].len()",
                 "local t = { a = 1\n[2] = 3 }", "local t = { [1] = 2,\n[2] = 3 }", "local a = [[1]]\nprint(a[0]\n[0])",
                 "class C { x = [1]\n[2] = 3 }", "local a = [1, 2\n[3]]", "local g = print\ng\n(\"x\\n\")", "local t = {}\nt\n.x <- 1"])
	c(src)
