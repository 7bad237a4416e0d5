// exit: 254
function h(p, q = 3, ...) {}