// Tail calls reuse the frame, so deep tail recursion works.
function countdown(n, acc) {
	if (n == 0) return acc
	return countdown(n - 1, acc + 1)
}
print(countdown(100000, 0) + "\n")
function even(n) { if (n == 0) return true; return odd(n - 1) }
function odd(n) { if (n == 0) return false; return even(n - 1) }
print(even(100001) + "\n")
function fact(n) { return n <= 1 ? 1 : n * fact(n - 1) }
print(fact(20) + "\n")
function deep(n) { return n == 0 ? 0 : 1 + deep(n - 1) }
print(deep(5000) + "\n")
