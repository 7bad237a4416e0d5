// Memory: one million closures held at once, all sharing the loop counter as their free variable.
local fns = []
for (local i = 0; i < 1000000; i++) fns.append(@() i)
print("holding " + fns.len() + " closures, each sees " + fns[0]() + "\n")
