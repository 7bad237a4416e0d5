// exit: 254
// A new slot on a local is refused once the value after "<-" has been read: the error stands after it.
local count = 1
count <-
  2 +
  3
