// const and enum: compile-time substitutions stored in the const table. Members without a value
// continue the enum's own counter, which an explicit value does not move.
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
switch (1) { case Color.Blue: print("enum in case\n"); break }
local ANSWER_LOCAL = ANSWER + 1
print(ANSWER_LOCAL + "\n")
const NEG = -5
print(NEG + "\n")
const ON = true
const OFF = false
print(ON + " " + OFF + " " + typeof ON + "\n")
enum Mixed { A, B = 7, C, D = -1.5, E, F = "s", G, H = true, I }
foreach (k in ["A", "B", "C", "D", "E", "F", "G", "H", "I"]) print(k + "=" + getconsttable().Mixed[k] + " ")
print("\n")
// An enum is only a namespace for its members: using it as a value does not compile.
foreach (src in ["enum Z { P }; local z = Z", "enum Z2 { P }; print(Z2)", "enum Z3 { P }; print(Z3.Q)"]) {
	try { compilestring(src)(); print("compiled\n") } catch (e) print(e + "\n")
}
