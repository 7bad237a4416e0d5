// Math library: functions, return types and constants.
print(abs(-5) + " " + typeof abs(-5) + " " + abs(-2.5) + " " + abs(7) + "\n")
print(fabs(-2.5) + " " + typeof fabs(-2) + "\n")
print(sqrt(16) + " " + typeof sqrt(16) + " " + sqrt(2) + "\n")
print(floor(2.7) + " " + ceil(2.1) + " " + floor(-2.5) + " " + ceil(-2.5) + " " + typeof floor(1) + "\n")
print(pow(2, 10) + " " + typeof pow(2, 2) + " " + exp(0) + " " + log(1) + " " + log10(1000) + "\n")
print(sin(0) + " " + cos(0) + " " + tan(0) + " " + asin(1) + " " + acos(1) + " " + atan(0) + " " + atan2(1, 0) + "\n")
print(sin(PI / 2) + " " + (cos(PI) < -0.99) + "\n")
// RAND_MAX is the C library's: 2147483647 with glibc, 32767 on Windows (at least 32767 everywhere).
print(PI + " " + typeof PI + " " + typeof RAND_MAX + " " + (RAND_MAX == 2147483647 || RAND_MAX == 32767) + "\n")
srand(42)
local r1 = rand()
srand(42)
local r2 = rand()
print((r1 == r2) + " " + typeof r1 + " " + (r1 >= 0 && r1 <= RAND_MAX) + "\n")
local inRange = true
for (local i = 0; i < 100; i++) { local r = rand(); if (r < 0 || r > RAND_MAX) inRange = false }
print(inRange + "\n")
try { sqrt("x"); print("no error\n") } catch (e) { print("type error\n") }
try { sin(); print("no error\n") } catch (e) { print(e + "\n") }
try { pow(1); print("no error\n") } catch (e) { print(e + "\n") }
