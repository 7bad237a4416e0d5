// Calls: mutual tail recursion runs in constant stack, deep plain recursion grows the stack, lambdas
// that return a call are tail calls, and getstackinfos names each level's function.
function even(n) { if (n == 0) return true; return odd(n - 1) }
function odd(n) { if (n == 0) return false; return even(n - 1) }
print(even(100000) + " " + odd(100001) + "\n")
function depth(n) { if (n == 0) return 0; return 1 + depth(n - 1) }
print(depth(1000000) + "\n")
function names() {
	local s = ""
	for (local i = 1; ; i++) {
		local si = getstackinfos(i)
		if (si == null) break
		s += si.func + ":" + si.line + " "
	}
	return s
}
local viaLambda = @() names()
local anon = function() { return names() + "" }
class K { constructor() { ::ctorNames <- names() } function m() { return names() + "" } }
function gen() { yield names() }
print(viaLambda() + "\n")
print(anon() + "\n")
K()
print(ctorNames + "\n")
print(K().m() + "\n")
foreach (v in gen()) print(v + "\n")
function loopLocals() {
	local out = ""
	foreach (x in [1]) { foreach (k, v in getstackinfos(1).locals) out += k + " " }
	foreach (i, x in [1]) { out += "| "; foreach (k, v in getstackinfos(1).locals) out += k + " " }
	return out
}
local words = split(loopLocals(), " ")
words.sort()
foreach (w in words) print(w + " ")
print("\n")
