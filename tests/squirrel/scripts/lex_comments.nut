// Comment forms and statement separators.
/* a block comment
   over several lines */ print("after block\n")
# a hash comment
print("after hash\n") // trailing line comment
local a = 1 /* inline */ + 2; local b = a * 2
print(a + " " + b + "\n")
{ print("no separator before the brace\n") }
local c = 5; if (c) { print("c=" + c + "\n") }
print("a /* not a comment */ string\n")
print("a // not a comment either\n")
