// Arrays: constructors, indexing, growth, nesting and index errors.
local a = [1, "two", 3.0, null, [5, 6], { k = 7 }]
print(a.len() + " " + a[0] + " " + a[1] + " " + a[2] + " " + a[3] + " " + a[4][1] + " " + a[5].k + "\n")
local b = [1 2 3]
print(b.len() + " " + b[2] + "\n")
local c = array(3)
print(c.len() + " " + c[0] + "\n")
local d = array(2, "x")
print(d[0] + d[1] + "\n")
a[0] = 100
print(a[0] + "\n")
b.append(4)
b.push(5)
print(b.len() + " " + b.top() + "\n")
try { print(b[10]) } catch (e) { print(e + "\n") }
try { b[-1] = 0 } catch (e) { print(e + "\n") }
try { print(b["x"]) } catch (e) { print(e + "\n") }
try { b.newslot <- 1 } catch (e) { print(e + "\n") }
print((2 in b) + " " + (10 in b) + "\n")
local m = [[1, 2], [3, 4]]
m[1][0] = 30
print(m[0][0] + m[0][1] + m[1][0] + m[1][1] + "\n")
print(typeof [] + " " + [].len() + "\n")
local same = b
same[0] = "shared"
print(b[0] + "\n")
