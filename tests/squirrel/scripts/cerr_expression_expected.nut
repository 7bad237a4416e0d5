// exit: 254
local a = 1;
local b = ;