local s = format("%99d%99.99f%-99s", 1, 3.4e38, "x")
try { format("%999d", 1) } catch (e) {}
try { format("%d %s") } catch (e) {}
local t = format("%s", format("%99s", "y"))
