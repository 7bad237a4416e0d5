// How a missing or refused index is named in error texts (values for strings and numbers, floats with
// 14 digits, the type for anything else), and t[null] = v on a table, which stores nothing.
local t = {}
try { t[null] = 1; print("set ok " + t.len() + "\n") } catch (e) print("E " + e + "\n")
try { print(t[null] + "\n") } catch (e) print("E " + e + "\n")
local t2 = {}.setdelegate({ _set = function(k, v) { print("_set " + k + "\n") } })
try { t2[null] = 1; print("set2 ok\n") } catch (e) print("E " + e + "\n")
class C { function _set(k, v) { print("C._set\n") } }
try { C()[null] = 1; print("set3 ok\n") } catch (e) print("E " + e + "\n")
class D {}
try { D()[null] = 1; print("set4 ok\n") } catch (e) print("E " + e + "\n")
try { D()[true] } catch (e) print("E " + e + "\n")
try { D()[[1]] } catch (e) print("E " + e + "\n")
try { ({})[{}] } catch (e) print("E " + e + "\n")
try { ({})[print] } catch (e) print("E " + e + "\n")
try { ({})[D] } catch (e) print("E " + e + "\n")
try { ({}).rawget(false) } catch (e) print("E " + e + "\n")
try { ({}).x = 1 } catch (e) print("E " + e + "\n")
try { ({})[2.0] = 1 } catch (e) print("E " + e + "\n")
try { ({})[-0.0] = 1 } catch (e) print("E " + e + "\n")
try { ({})[1e20] = 1 } catch (e) print("E " + e + "\n")
try { ({})["a very long key name that goes on and on and on and on and on and on and on"] = 1 } catch (e) print("E " + e + "\n")
try { delete ({})[true] } catch (e) print("E " + e + "\n")
try { ({}) < 1e20 } catch (e) print(e + "\n")
try { ({}) < true } catch (e) print(e + "\n")
