// A runaway stack is reported by its first and last levels, with one line
// counting the levels left out, instead of a line for every level.
function f(n) {
  if (n == 0) throw "deep";
  return f(n - 1) + 1;  // not a tail call: every level stays on the stack
}
print("start\n");
f(450);
