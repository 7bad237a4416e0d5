// exit: 254
local c = 'ab';