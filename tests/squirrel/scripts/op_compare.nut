// Comparison and equality between values of every kind.
local one = 1, two = 2
print((one < two) + " " + (one <= 1) + " " + (two > one) + " " + (two >= 3) + "\n")
print((1 == 1.0) + " " + (1 < 1.5) + " " + (2.5 > two) + " " + (1 != 1.0) + "\n")
print(("abc" < "abd") + " " + ("b" > "abc") + " " + ("a" == "a") + " " + ("a" != "b") + "\n")
print((one <=> two) + " " + (two <=> two) + " " + (two <=> one) + " " + (1.5 <=> 1) + "\n")
local t = {}, u = {}
print((t == t) + " " + (t == u) + " " + ([] == []) + "\n")
print((null == null) + " " + (null == false) + " " + (0 == false) + " " + (1 == "1") + " " + (null != 0) + "\n")
print((true == true) + " " + (true != false) + "\n")
try { print(one < "a") } catch (e) { print(e + "\n") }
try { print(null < 1) } catch (e) { print(e + "\n") }
