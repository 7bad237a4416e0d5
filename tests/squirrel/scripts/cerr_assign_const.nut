// exit: 254
const X = 1; X = 2;