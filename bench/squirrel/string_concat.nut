// String concatenation and formatting: += growth, mixed-type +, format with several conversions.
local s = ""
for (local i = 0; i < 40000; i++) s += "x"
local total = s.len()
for (local i = 0; i < 300000; i++) total += ("n=" + i + "," + (i * 0.5) + ";" + (i & 1 ? true : false)).len()
for (local i = 0; i < 200000; i++) total += format("%5d|%-8s|%.3f|%x", i, "ab", i / 7.0, i).len()
print("concat " + total + "\n")
