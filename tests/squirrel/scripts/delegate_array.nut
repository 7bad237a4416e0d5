// Default delegate of arrays.
function show(a) {
	local s = ""
	foreach (i, v in a) s += (i ? "," : "") + v
	return "[" + s + "]"
}
local a = [3, 1, 2]
print(a.len() + "\n")
a.append(4)
a.push(5)
print(a.top() + " " + a.pop() + " " + a.len() + "\n")
a.extend([6, 7])
print(show(a) + "\n")
a.insert(0, 0)
print(show(a) + "\n")
print(a.remove(1) + " " + show(a) + "\n")
a.resize(8, "x")
print(show(a) + "\n")
a.resize(3)
print(show(a) + "\n")
a.reverse()
print(show(a) + "\n")
local b = [5, 3, 9, 1]
b.sort()
print(show(b) + "\n")
b.sort(@(x, y) y <=> x)
print(show(b) + "\n")
local words = ["pear", "apple", "fig"]
words.sort()
print(show(words) + "\n")
print(show([10, 20, 30, 40].slice(1, 3)) + " " + show([10, 20, 30, 40].slice(-2)) + " " + show([10, 20, 30, 40].slice(2)) + "\n")
print(show([1, 2, 3].map(@(v) v * 2)) + "\n")
local c = [1, 2, 3]
c.apply(@(v) v + 1)
print(show(c) + "\n")
print([1, 2, 3, 4].reduce(@(acc, v) acc + v) + "\n")
print(show([1, 2, 3, 4].filter(@(i, v) v % 2 == 0)) + "\n")
print([5, 6, 7].find(6) + " " + [5, 6, 7].find(9) + " " + ["a", "b"].find("b") + "\n")
local d = [1, 2]
d.clear()
print(d.len() + "\n")
try { [].pop() } catch (e) { print(e + "\n") }
try { [].top() } catch (e) { print(e + "\n") }
try { [1].remove(5) } catch (e) { print(e + "\n") }
try { [1].insert(5, 0) } catch (e) { print(e + "\n") }
try { [1, 2].slice(0, 5) } catch (e) { print(e + "\n") }
try { [1, 2].slice(2, 1) } catch (e) { print(e + "\n") }
local big = array(1000, 1)
print(big.reduce(@(acc, v) acc + v) + "\n")
