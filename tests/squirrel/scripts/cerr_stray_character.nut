// exit: 254
// A character no rule accepts is a token of its own: the parser says what it expected there.
local price = 5 $ 3
