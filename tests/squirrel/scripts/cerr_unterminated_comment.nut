// exit: 254
/* unterminated