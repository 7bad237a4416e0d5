// exit: 0
local arr = []
local text = "s"
arr.pop()
