// Operator precedence, from postfix down to assignment.
print((1 + 2 * 3) + " " + ((1 + 2) * 3) + " " + (2 * 3 % 4) + " " + (10 - 4 - 3) + " " + (64 / 4 / 2) + "\n")
print((1 << 2 + 1) + " " + (1 + 1 << 2) + " " + (256 >> 2 * 2) + "\n")
print((1 < 2 == true) + " " + (2 > 1 != false) + "\n")
print((3 | 4 ^ 5 & 6) + " " + (1 | 2 & 0) + " " + (6 ^ 3 | 1) + "\n")
print((~0 & 0xF) + " " + (-2 * -3) + " " + (!0 == true) + "\n")
print((1 + 2 < 4 && 3 > 2 || false) + " " + (false && true || true) + " " + (true || false && false) + "\n")
print((true ? 1 : 2 + 10) + " " + (false ? 1 : 2 + 10) + " " + (0 ? "a" : 1 ? "b" : "c") + "\n")
print(typeof 1 + 2)
print("\n")
local t = { a = 1 }
print(("a" in t == true) + " " + ("b" in t || 5) + "\n")
local a, b
a = b = 5
print(a + " " + b + "\n")
local c = 1
c += 2 * 3
print(c + "\n")
local d = (c = 4) + 1
print(c + " " + d + "\n")
local arr = [10, 20, 30]
local i = 0
print(arr[i++] + " " + i + " " + arr[++i] + " " + i + "\n")
print(-arr[1] + " " + -t.a + "\n")
try { print(1 & 3 == 3) } catch (e) { print(e + "\n") }
for (local x = 0, y = 10; x < y; x += 4, y -= 1) print(x + ":" + y + " ")
print("\n")
