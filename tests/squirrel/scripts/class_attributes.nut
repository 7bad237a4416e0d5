// Class and member attributes, read and changed with getattributes/setattributes.
class Widget </ kind = "ui", version = 2 /> {
	</ label = "Width", min = 1 />
	width = 10
	</ hidden = true />
	function draw() { return "drawn" }
	plain = 0
}
local ca = Widget.getattributes(null)
print(ca.kind + " " + ca.version + "\n")
local wa = Widget.getattributes("width")
print(wa.label + " " + wa.min + "\n")
print(Widget.getattributes("draw").hidden + "\n")
print(Widget.getattributes("plain") + "\n")
Widget.setattributes("plain", { note = "set later" })
print(Widget.getattributes("plain").note + "\n")
class Sub extends Widget </ kind = "sub" /> {}
print(Sub.getattributes(null).kind + " " + Sub.getattributes("width").label + "\n")
