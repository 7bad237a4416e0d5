// exit: 255
local arr = []
local text = "s"
arr.pop()
