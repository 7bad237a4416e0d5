// The io and system libraries: files as streams, the standard streams, dofile/loadfile and their errors,
// and the system functions (getenv, system, clock, time, date, remove, rename).
local prefix = "/tmp/sq_nut_io_" + time() + "_" + (clock() * 1000000).tointeger()
local fn = prefix + ".bin"
foreach (code in ["file(\"/nonexistent/x\", \"r\")", "file(vargv[0], \"q\")", "file(vargv[0])", "file(5, \"r\")"]) {
	try { compilestring("return " + code)(fn); print(code + " ok\n") } catch (e) { print(code + ": " + e + "\n") }
}
local f = file(fn, "wb+")
print(typeof f + " " + (f instanceof file) + " " + (f instanceof stream) + " " + f.len() + " " + f.tell() + " " + f.eos() + "\n")
f.writen(0x41424344, 'i')
print(f.len() + " " + f.tell() + " " + f.flush() + " " + f.seek(0) + " " + (f.eos() == null) + "\n")
print(f.readn('b') + " " + f.tell() + "\n")
local bl = f.readblob(10)
print(bl.len() + " " + bl[0] + " " + f.eos() + "\n")
try { f.readblob(1) } catch (e) { print(e + "\n") }
try { f.readn('i') } catch (e) { print(e + "\n") }
print(f.seek(100) + " " + f.tell() + "\n")
f.close()
foreach (code in ["f.readn('b')", "f.len()", "f.close()", "f[0]", "clone f"]) {
	try { compilestring("local f = vargv[0]; return " + code)(f); print(code + " ok\n") } catch (e) { print(code + ": " + e + "\n") }
}
try { foreach (x in f) print(x) } catch (e) { print(e + "\n") }
local g = file(fn, "rb")
print(g.len() + " " + g.readn('i') + "\n")
g.close()
print(typeof stdout + " " + typeof stderr + " " + typeof stdin + " " + stdin.len() + "\n")
stdout.writen('o', 'b'); stdout.writen('k', 'b'); stdout.writen('\n', 'b'); stdout.flush()
// running script files: this is the root table, extra arguments of dofile are not passed
local mod = prefix + "_mod.nut"
local w = file(mod, "w")
foreach (c in "return [vargv.len(), this == getroottable()]") w.writen(c, 'b')
w.close()
local r = dofile(mod)
print(r[0] + " " + r[1] + "\n")
local lf = loadfile(mod)
print(typeof lf + " " + lf(7, 8)[0] + "\n")
try { dofile(prefix + "_none.nut") } catch (e) { print(e + "\n") }
try { loadfile(prefix + "_none.nut") } catch (e) { print(e + "\n") }
w = file(mod, "w")
foreach (c in "local x = \n$") w.writen(c, 'b')
w.close()
try { loadfile(mod) } catch (e) { print("loadfile: " + e + "\n") }
// system
print(rename(fn, fn + ".2") == null)
print("\n")
try { rename(fn, fn + ".3") } catch (e) { print(e + "\n") }
print(remove(fn + ".2") == null)
print("\n")
try { remove(fn + ".2") } catch (e) { print(e + "\n") }
remove(mod)
print(typeof getenv("PATH") + " " + (getenv("NO_SUCH_VARIABLE_SQ_NUT") == null) + "\n")
print(system("true") + " " + system("exit 3") + "\n")
print(typeof clock() + " " + typeof time() + "\n")
local d = date(86400 * 365 + 3661, 'u')
local ks = []
foreach (k, v in d) ks.append(k + "=" + v)
ks.sort()
foreach (k in ks) print(k + " ")
print("\n")
print(date().year >= 2024)
print("\n")
