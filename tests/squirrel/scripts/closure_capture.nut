// Free variables: closures see later writes to a captured local wherever they happen (in the function,
// in another closure, two levels down), and locals declared in a loop body give each turn its own value.
local out = []
function show(label, v) { out.append(label + "=" + v) }

local a = 1
local fa = @() a
a = 2
show("later write", fa())

local b = 1
local incb = function() { b += 10 }
local fb = @() b
incb()
show("write by a sibling closure", fb())

local c = 1
local fc = function() { return function() { c = c * 3; return c } }
fc()()
show("write two levels down", c)

local d = 5
local fd = function() { return @() d }
show("read two levels down", fd()())

local turns = []
for (local i = 0; i < 3; i++) { local k = i * i; turns.append(@() k) }
show("loop body locals", turns[0]() + "," + turns[1]() + "," + turns[2]())

local shared = []
for (local i = 0; i < 3; i++) shared.append(@() i)
show("loop counter is one binding", shared[0]() + "," + shared[2]())

local each = []
foreach (idx, v in ["x", "y"]) each.append(@() idx + v)
show("foreach variables", each[0]() + "," + each[1]())

local e = 0
local fe = @() e
e++
show("increment after capture", fe())

function counter() { local n = 0; return { inc = function() { return ++n }, get = @() n } }
local cnt = counter()
cnt.inc(); cnt.inc()
show("counter", cnt.get())

// (the reference interpreter loses this free variable once the generator has yielded and reads null)
function gen() { local start = 100; local g = @(x) start + x; yield g(1); start = 200; yield g(2) }
local results = []
foreach (v in gen()) results.append(v)
show("generator", results[0] + "," + results[1])

local caught = null
try { throw "boom" } catch (err) { caught = @() err }
show("catch variable", caught())

function params(p, q = 7) { return [@() p, @() q] }
local ps = params(3)
show("parameters", ps[0]() + "," + ps[1]())

local decl = 4
local f1 = @() decl
local decl2 = decl + 1
show("never written", f1() + "," + decl2)

foreach (line in out) print(line + "\n")
