// exit: 254
local 5 = 3;