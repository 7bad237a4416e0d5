// "expression expected" wherever an expression is missing; only an empty argument after a comma in a
// call says ", found ')'".
function c(src) { try { compilestring(src); print("compiled: " + src + "\n") } catch (e) { print(e + ": " + src + "\n") } }
foreach (src in ["f(1, )", "local x = )", "local x = (1 + )", "f()", "x = [1, )", "switch () {}", "foreach (x in ) {}",
                 "return )", "local x = ( )", "function f(a = ) {}", "local x = {a = )}", "typeof )", "if () {}",
                 "while () {}", "local x = a ? : b", "local x = 1 <=> ", "local x = clone", "case 1:"])
	c(src)
