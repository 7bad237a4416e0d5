// What the built-in methods that change their object return (null, so they cannot be chained), and
// the result of '<=>' on strings (the difference of the first differing bytes).
local a = [3, 1, 2]
local calls = {
	append = @() a.append(1), push = @() a.push(1), extend = @() a.extend([1]), insert = @() a.insert(0, 5),
	resize = @() a.resize(6), reverse = @() a.reverse(), sort = @() a.sort(@(x, y) 0), apply = @() a.apply(@(x) x),
	pop = @() a.pop(), remove = @() a.remove(0), clear = @() a.clear()
}
foreach (n in ["append", "push", "extend", "insert", "resize", "reverse", "sort", "apply", "pop", "remove", "clear"])
	print(n + " " + typeof calls[n]() + "\n")
local t = {}
print("setdelegate " + typeof t.setdelegate(null) + "\n")
print("rawset " + typeof t.rawset("a", 1) + "\n")
print("rawdelete " + typeof t.rawdelete("a") + "\n")
print("clear " + typeof t.clear() + "\n")
class C { x = 1 }
print("class rawset " + typeof C.rawset("x", 2) + "\n")
print("instance rawset " + typeof C().rawset("x", 2) + "\n")
print("setattributes " + typeof C.setattributes("x", null) + "\n")
try { local f = function(...) { return vargv.len() }; print(f.acall([null].extend([1, 2]))) } catch (e) { print(e + "\n") }
print(("abc" <=> "ab") + " " + ("ab" <=> "abc") + " " + ("b" <=> "a") + " " + ("a" <=> "a") + " " + ("A" <=> "a") + " " + ("" <=> "z") + "\n")
print((1 <=> 2) + " " + (2.5 <=> 1) + " " + (null <=> 1) + " " + ("a" < "b") + " " + ("Z" < "a") + "\n")
local words = ["pear", "Apple", "fig", "apple", "Fig"]
words.sort(@(x, y) x <=> y)
print(words.reduce(@(p, q) p + " " + q) + "\n")
