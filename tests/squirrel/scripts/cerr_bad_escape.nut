// exit: 254
local s = "\q";