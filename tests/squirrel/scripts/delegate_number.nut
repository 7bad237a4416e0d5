// Default delegate of integers, floats and bools.
print((5).tofloat() + " " + typeof (5).tofloat() + " " + (5).tointeger() + "\n")
print((5.7).tointeger() + " " + (-5.7).tointeger() + " " + typeof (5.0).tointeger() + "\n")
print((65).tochar() + (66.9).tochar() + " " + typeof (65).tochar() + "\n")
print((42).tostring() + " " + typeof (42).tostring() + " " + (1.5).tostring() + " " + (2.0).tostring() + "\n")
print(true.tointeger() + " " + false.tofloat() + " " + true.tostring() + " " + typeof true.tofloat() + "\n")
print(true.tochar().len() + " " + true.tochar()[0] + "\n")
print((-0.0).tostring() + " " + (1e20).tostring() + " " + (1.0 / 3).tostring() + "\n")
print(typeof (3).weakref() + "\n")
