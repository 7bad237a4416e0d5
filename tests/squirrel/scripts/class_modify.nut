// Changing classes after declaration: new members with <-, the instantiation rule, copy-on-inherit.
class Base { function a() { return "a" } }
class Derived extends Base {}
Base.b <- function() { return "b" }
Base.field <- 5
print(Base().b() + " " + Base().field + "\n")
print(("b" in Derived) + " " + ("a" in Derived) + " " + ("field" in Derived) + "\n")
local inst = Base()
try { Base.other <- 1 } catch (e) { print(e + "\n") }
Base.method2 <- function() { return "method added after instantiation" }
print(inst.method2() + "\n")
try { inst.fresh <- 1 } catch (e) { print(e + "\n") }
try { Base.field = 6 } catch (e) { print(e + "\n") }
print(inst.field + "\n")
try { local n = 5; class Bad extends n {} } catch (e) { print(e + "\n") }
class Counter {
	static instances = 0
	count = 0
	function bump() { count++; return this }
}
local c = Counter()
c.bump().bump().bump()
print(c.count + " " + Counter().count + "\n")
// an instance of a derived class puts its bases in use too: they take new methods, not new fields
class LockBase { v = 1 }
class LockDerived extends LockBase {}
LockDerived()
try { LockBase.field <- 1; print("field added\n") } catch (e) print(e + "\n")
LockBase.method <- function() { return "method added" }
print(LockBase().method() + "\n")
