// exit: 254
class A extends { }