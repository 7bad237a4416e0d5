// exit: 7
// Errors caught inside the script do not reach the error handler.
try { throw "quiet" } catch (e) { print("caught " + e + "\n") }
try { [].pop() } catch (e) { print("caught " + e + "\n") }
return 7
