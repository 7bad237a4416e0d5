// An error inside a thread reaches the caller, and the error handler reports it first.
local bad = newthread(function() {
	local inThread = 1
	throw "thread error"
})
try { bad.call() } catch (e) { print("caught " + e + "\n") }
