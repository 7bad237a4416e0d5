// Closures and generators: making closures over locals, calling them, counters sharing a free
// variable, and generators driven by foreach and resume.
function makeAdder(k) { return function(x) { return x + k } }
local sum = 0
for (local i = 0; i < 200000; i++) sum += makeAdder(i)(1)
local counter = function() { local c = 0; return function() { return ++c } }()
for (local i = 0; i < 500000; i++) counter()
sum += counter()
function range(n) { for (local i = 0; i < n; i++) yield i }
foreach (v in range(500000)) sum += v
local g = range(200000)
for (local i = 0; i < 200000; i++) sum += resume g
local fns = []
for (local i = 0; i < 1000; i++) fns.append(@(x) x * i)
for (local r = 0; r < 200; r++) foreach (f in fns) sum += f(r)
print("closures " + sum + "\n")
