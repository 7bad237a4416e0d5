// exit: 0
local n = 1.5
local b = true
local z = null
local i = -3
local t = {}
throw 42
