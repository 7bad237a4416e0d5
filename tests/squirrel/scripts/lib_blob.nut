// The blob library: a byte buffer read and written as a stream, indexed as bytes, iterated and cloned,
// with the number formats of readn/writen, seeking, resizing and byte swapping, and the error texts.
local b = blob(4)
print(b.len() + " " + b.tell() + " " + typeof b + " " + (b instanceof blob) + " " + (b instanceof stream) + "\n")
b.writen(0x12345678, 'i')
print(b.len() + " " + b.tell() + " " + (b.eos() == 1) + "\n")
b.seek(0)
print(format("%x", b.readn('i')) + "\n")
b.seek(0)
print(b.readn('b') + " " + b.readn('b') + " " + b.readn('w') + "\n")
b.writen(1.5, 'f')
b.writen(2.25, 'd')
b.seek(-12, 'e')
print(b.readn('f') + " " + b.readn('d') + " " + b.eos() + "\n")
foreach (t in ['c', 'b', 's', 'w', 'i', 'l', 'f', 'd']) {
	local x = blob()
	x.writen(-2, t)
	x.seek(0)
	print(x.len() + ":" + x.readn(t) + " ")
}
print("\n")
local x = blob(); x.writen(3.7, 'i'); x.writen(300, 'b'); x.seek(0); print(x.readn('i') + " " + x.readn('b') + "\n")
// indexing: bytes are stored modulo 256; anything but an integer index goes to _get and is refused
b[0] = 65
b[1] = 300
print(b[0] + " " + b[1] + " " + b.len() + "\n")
foreach (code in ["b[100]", "b[-1]", "b[100] = 1", "b[1] = \"x\"", "b.foo", "b.tostring()", "b.readn('z')",
                  "b.writen(1, 'q')", "b.writen(\"x\", 'i')", "b.readn()", "blob(-1)", "blob(\"x\")", "b.seek(0, 'x')",
                  "blob().readn('i')", "blob(2).readblob(1).readblob(5)", "b.writeblob(\"x\")"]) {
	try { compilestring("local b = vargv[0]; return " + code)(b); print(code + " ok\n") } catch (e) { print(code + ": " + e + "\n") }
}
// seeking: 0 when taken, -1 when outside the blob (the position stays)
local s = blob(10)
print(s.seek(5) + " " + s.tell() + " " + s.seek(-2, 'c') + " " + s.tell() + " " + s.seek(-1, 'e') + " " + s.tell() + "\n")
print(s.seek(20) + " " + s.tell() + " " + s.seek(-5) + " " + s.tell() + "\n")
s.seek(10); s.writen(7, 'b'); print(s.len() + " " + s.tell() + "\n")
print(s.flush() + " " + s.writeblob(blob(2)) + " " + s.len() + "\n")
s.resize(3); print(s.len() + " " + s.tell() + "\n")
local w = blob(); w.writen(0x01020304, 'i'); w.swap4(); w.seek(0); print(format("%x", w.readn('i')) + "\n")
w.swap2(); w.seek(0); print(format("%x", w.readn('i')) + "\n")
local odd = blob(3); odd.swap4(); print("odd ok\n")
print(swap4(0x12345678) + " " + swap4(-1) + " " + swap2(-1) + " " + swapfloat(1.0) + " " + casti2f(0x3f800000) + "\n")
// readblob reads what is left, clone copies and starts at 0
local r = blob(); r.writen(1, 'i'); r.seek(0)
local rb = r.readblob(10)
print(rb.len() + " " + r.tell() + " " + rb.tell() + "\n")
try { r.readblob(1) } catch (e) { print(e + "\n") }
local c = clone w
print(typeof c + " " + c.len() + " " + c.tell() + "\n")
c[0] = 9
print(c[0] + " " + w[0] + "\n")
local it = blob(3); it[0] = 1; it[1] = 2; it[2] = 3
foreach (i, v in it) print(i + ":" + v + " ")
print("\n")
print(typeof blob + " " + typeof stream + "\n")
// an empty blob cannot be iterated: its _nexti offers index 0, which _get refuses
foreach (v in blob(0)) print("never\n")
