// Lambdas and function expressions are values.
local sq = @(x) x * x
print(sq(7) + "\n")
local add = @(a, b) a + b
print(add(2, 3) + " " + typeof add + "\n")
local apply = function(f, v) { return f(v) }
print(apply(@(v) v + 1, 41) + "\n")
print([1, 2, 3].map(@(v) v * 10)[2] + "\n")
local noArgs = @() "none"
print(noArgs() + "\n")
print((@(a) a * 2)(21) + "\n")
function named() { return "named" }
print(named() + " " + typeof named + "\n")
local t = { val = 5, get = @() this.val }
print(t.get() + "\n")
