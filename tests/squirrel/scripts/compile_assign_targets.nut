// Which targets an assignment or new slot accepts, and which error comes first when the value is broken too.
function c(src) { try { compilestring(src); print("compiled: " + src + "\n") } catch (e) { print(e + ": " + src + "\n") } }
foreach (src in ["f() = 5", "1 = 2", "local a = [1]; a.len() += 1", "local a = 1; (a) = 2", "const C = 1; C = 2", "base = 1",
                 "local a = 1; a <- 2", "local a = 1; a <- )", "print(1 + \"\\n\" <-", "function f() { return base <- 1 }", "f() <- ]",
                 "function g(p) { p <- 1 }", "local x = 1; function h() { x <- 2 }", "x <- 1", "::x <- 1", "local t = {}; t.a <- 1",
                 "local t = {}; t[1] += 1", "this.q <- 2", "local a = 1; a = a = 2"])
	c(src)
