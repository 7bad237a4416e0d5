// exit: 254
local x = "abc
