local s = "ab"
while (true) s += s
