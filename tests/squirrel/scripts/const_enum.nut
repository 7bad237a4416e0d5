// const and enum: compile-time substitutions stored in the const table.
const ANSWER = 42
const NAME = "valdrune"
const RATIO = 0.5
enum Color { Red, Green = 10, Blue, Named = "n" }
print(ANSWER + " " + NAME + " " + RATIO + "\n")
print(Color.Red + " " + Color.Green + " " + Color.Blue + " " + Color.Named + "\n")
local ct = getconsttable()
print(ct.ANSWER + " " + ct.Color.Blue + " " + typeof ct.Color + "\n")
function useConst() { return ANSWER * 2 }
print(useConst() + "\n")
switch (11) { case Color.Blue: print("enum in case\n"); break }
local ANSWER_LOCAL = ANSWER + 1
print(ANSWER_LOCAL + "\n")
const NEG = -5
print(NEG + "\n")
