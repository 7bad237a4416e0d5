// Default delegate of closures and native closures.
function add(a, b) { return a + b }
print(add.call(null, 1, 2) + " " + add.pcall(null, 1, 2) + " " + add.acall([null, 3, 4]) + " " + add.pacall([null, 5, 6]) + "\n")
local obj = { v = 10 }
function getV() { return this.v }
local bound = getV.bindenv(obj)
print(bound() + " " + getV.call(obj) + "\n")
local other = { v = 20, f = bound }
print(other.f() + "\n")
local info = add.getinfos()
print(info.name + " " + info.native + " " + info.src + "\n")
print(print.getinfos().native + "\n")
local anon = function() {}
print(anon.getinfos().name + "\n")
print(typeof add.weakref() + " " + add.tostring().slice(0, 9) + "\n")
try { add.call(null, 1) } catch (e) { print(e + "\n") }
