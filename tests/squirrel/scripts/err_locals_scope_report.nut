// The error report does not list the variable of a loop that ended just before the faulting statement.
local text = ""
for (local i = 0; i < 3; i++) text += "ab"
throw text
