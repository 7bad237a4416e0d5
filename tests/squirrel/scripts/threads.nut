// Threads: newthread, call, suspend from nested calls, wakeup, status and errors.
function inner(x) { return suspend(x * 2) }
function body(a) {
	print("started with " + a + "\n")
	local got = inner(a)
	print("woken with " + got + "\n")
	local again = suspend("second")
	return "finished " + again
}
local t = newthread(body)
print(typeof t + " " + t.getstatus() + "\n")
local r = t.call(5)
print("suspended with " + r + " " + t.getstatus() + "\n")
r = t.wakeup("w1")
print("suspended with " + r + "\n")
r = t.wakeup("w2")
print(r + " " + t.getstatus() + "\n")
local counter = newthread(function() {
	local i = 0
	while (true) { suspend(i); i++ }
})
local seen = [counter.call()]
for (local k = 0; k < 3; k++) seen.append(counter.wakeup())
foreach (v in seen) print(v + " ")
print("\n")
local shared = newthread(function() { return ::sharedValue + 1 })
::sharedValue <- 41
print(shared.call() + "\n")
