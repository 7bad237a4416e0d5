// Sorting 200 000 numbers: integers and floats with the built-in order, then with a comparator.
local n = 200000
local a = array(n), f = array(n)
local seed = 12345
for (local i = 0; i < n; i++) {
	seed = (seed * 1103515245 + 12345) & 0x7fffffff
	a[i] = seed % 1000000
	f[i] = seed / 2147483648.0
}
local b = clone a
a.sort()
f.sort()
b.sort(function(x, y) { return y <=> x })
print("sorted " + a[0] + " " + a[n - 1] + " " + b[0] + " " + (f[0] <= f[n - 1]) + "\n")
