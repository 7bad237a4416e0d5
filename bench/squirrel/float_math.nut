// A float maths loop: arithmetic, comparisons and the math library on 32-bit floats.
local x = 0.0, y = 1.0, acc = 0.0
for (local i = 0; i < 1000000; i++) {
	local t = i * 0.001
	x = x * 0.5 + t * 1.25 - y / 3.0
	y = y + (x > t ? 0.125 : -0.25)
	acc += sqrt(fabs(x)) + sin(t) * cos(t)
}
print("float " + (acc > 0) + " " + x + " " + y + "\n")
