// exit: 254
function f() {
  return 1
