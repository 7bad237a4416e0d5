// Arithmetic on 64-bit integers and 32-bit floats, with C division semantics and wrap-around.
local seven = 7, two = 2, three = 3, zero = 0
print((seven / two) + " " + (-seven / two) + " " + (seven % three) + " " + (-seven % three) + " " + (seven % -three) + "\n")
print((seven + two * three - 1) + "\n")
print((seven / 2.0) + " " + (1.0 / three) + " " + (seven * 0.5) + "\n")
print(typeof (seven / two) + " " + typeof (seven / 2.0) + " " + typeof (seven + 0.0) + "\n")
print((seven % zero) + "\n")
try { print(seven / zero) } catch (e) { print(e + "\n") }
print((1.0 / 0.0) + " " + (-1.0 / 0.0) + "\n")
local big = 0x7fffffffffffffff
print((big + 1) + "\n")
print((2147483647 + 1) + "\n")
print((-big - 1) + "\n")
print((16777216.0 + 1.0 == 16777216.0) + "\n")
print((0.1 + 0.2) + "\n")
print((-seven) + " " + (-(2.5)) + " " + (- -seven) + "\n")
print((5.5 % 2) + "\n")
print(("ab" + 1) + ("cd" + 1.5) + "\n")
print((1 + 2 + "x" + 1 + 2) + "\n")
try { local t = {}; print(t + 1) } catch (e) { print(e + "\n") }
try { local n = null; print(n - 1) } catch (e) { print(e + "\n") }
try { local a = []; print(-a) } catch (e) { print(e + "\n") }
