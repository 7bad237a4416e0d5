// The root table: ::, getroottable, setroottable, and globals created with <-.
value <- "global"
print(::value + " " + getroottable().value + "\n")
local value = "local"
print(value + " " + ::value + "\n")
::other <- 5
print(other + "\n")
function readGlobal() { return ::value }
print(readGlobal() + "\n")
local saved = getroottable()
local fresh = { print = saved.print, marker = "fresh root" }
local old = setroottable(fresh)
print((old == saved) + "\n")
function readMarker() { return marker }
print(readMarker() + "\n")
setroottable(saved)
print(("marker" in getroottable()) + "\n")
