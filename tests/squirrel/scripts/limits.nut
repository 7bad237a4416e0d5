// Deep recursion and huge values end in catchable script errors, and the VM keeps working afterwards.
function down(n) { local keep = n; return down(n + 1) + keep }
try { down(0); print("no error\n") } catch (e) { print("deep recursion caught\n") }
local s = "ab"
try { while (true) s += s; } catch (e) { print("huge string caught\n") }
try { local a = array(1 << 40); print("no error\n") } catch (e) { print("huge array caught\n") }
try { local b = []; b.resize(1 << 40); print("no error\n") } catch (e) { print("huge resize caught\n") }
function fine(n) { return n == 0 ? "still working" : fine(n - 1) }
print(fine(1000) + "\n")
// the smallest integer divided by -1 wraps instead of trapping
local smallest = -9223372036854775807 - 1
print((smallest / -1) + " " + (smallest % -1) + "\n")
