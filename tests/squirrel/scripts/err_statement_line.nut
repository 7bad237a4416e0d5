// An error inside a statement that spans lines is reported at the line where the statement starts.
local settings = {
	width = 640,
	height = missing
}
