// Logical operators return an operand; bitwise operators take integers only.
print((null || 0) + " " + (1 && 2) + " " + (0 || "x") + " " + (0 && 1) + " " + ("" || 3) + "\n")
print((!null) + " " + (!"") + " " + (!0.0) + " " + (![]) + " " + (!1) + " " + typeof !1 + "\n")
local calls = 0
function side() { calls++; return true }
local r = false && side()
r = true || side()
print(calls + "\n")
print((0xF0 & 0x3C) + " " + (0xF0 | 0x0F) + " " + (0xFF ^ 0x0F) + " " + (~5) + "\n")
print((1 << 62) + " " + (1 << 63) + " " + (-8 >> 1) + " " + (-16 >>> 28) + " " + (16 >>> 2) + "\n")
try { print(1 | true) } catch (e) { print(e + "\n") }
try { print(1.5 & 1) } catch (e) { print(e + "\n") }
if ("") print("empty string is true\n")
if ([]) print("empty array is true\n")
if (!0) print("zero is false\n")
if (!0.0) print("zero float is false\n")
