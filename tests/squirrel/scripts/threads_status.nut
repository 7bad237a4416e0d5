// Threads: status inside and outside, suspend from nested script calls and its refusal through native
// calls (map, sort) and metamethods, wakeup of idle threads, stack infos of a suspended thread.
local t
t = newthread(function(a) {
	print("status inside " + t.getstatus() + "\n")
	local r = suspend("s1")
	print("r=" + r + "\n")
	local arr = [1, 2, 3]
	arr.map(function(x) { if (x == 2) suspend("in map"); return x })
	return "end"
})
print(t.call(1) + " " + t.getstatus() + "\n")
local si = t.getstackinfos(0)
print(si.func + " " + si.line + "\n")
try { print(t.getstackinfos(5) == null) } catch (e) print("E " + e + "\n")
print("\n")
try { print(t.wakeup("w1") + "\n") } catch (e) print("E " + e + "\n")
try { print(t.wakeup("w2") + "\n") } catch (e) print("E " + e + "\n")
print(t.getstatus() + "\n")
local t2 = newthread(function() { return 1 })
try { t2.wakeup() } catch (e) print("E " + e + "\n")
try { t2.getstackinfos(0) } catch (e) print("E " + e + "\n")
local t3 = newthread(function() { suspend(1); suspend(2) })
t3.call()

print(t3.wakeup() == 2)
print("\n")
print((t3.wakeup() == null) + " " + t3.getstatus() + "\n")
local gen = function() { yield 1 }
local t4 = newthread(function() { local g = gen(); return resume g })
print(t4.call() + "\n")
local t5 = newthread(function() { return ::getstackinfos(1).func })
print(t5.call() + "\n")
print(typeof t5.tostring() + "\n")
local t6 = newthread(function(...) { return vargv.len() })
print(t6.call(1, 2, 3) + "\n")
class M { function _add(o) { suspend("x"); return 1 } }
try { print((M() + 1) + "\n") } catch (e) print("main: " + e + "\n")
local tm = newthread(function() { return M() + 1 })
try { print(tm.call() + "\n") } catch (e) print("thread: " + e + "\n")
local ts = newthread(@() [2, 1].sort(function(a, b) { suspend(1); return 0 }))
try { print(ts.call() + "\n") } catch (e) print("sort: " + e + "\n")
