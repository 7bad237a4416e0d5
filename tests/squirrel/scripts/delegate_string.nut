// Default delegate of strings.
local s = "Hello World"
print(s.len() + " " + "".len() + "\n")
print(("42".tointeger() + 1) + " " + ("-7".tointeger()) + " " + ("3.5".tofloat() * 2) + " " + typeof "2".tofloat() + "\n")
print("abc".tostring() + "\n")
print(s.slice(0, 5) + "|" + s.slice(6) + "|" + s.slice(-5) + "|" + s.slice(-5, -1) + "|" + s.slice(3, 3) + "|\n")
print(s.find("o") + " " + s.find("o", 5) + " " + s.find("xyz") + " " + s.find("World") + "\n")
print(s.tolower() + " " + s.toupper() + " " + s + "\n")
print(s[0] + " " + typeof s[0] + " " + s[s.len() - 1] + "\n")
try { "abc".tointeger() } catch (e) { print(e + "\n") }
try { s.slice(5, 100) } catch (e) { print(e + "\n") }
try { s.slice(3, 1) } catch (e) { print(e + "\n") }
try { print(s[100]) } catch (e) { print(e + "\n") }
print(("a" + "b" + "c") + " " + ("x" == "x") + "\n")
local built = ""
for (local i = 0; i < 5; i++) built += i
print(built + " " + built.len() + "\n")
