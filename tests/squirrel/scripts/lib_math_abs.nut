// abs works on the low 32 bits of its (truncated) argument, as Squirrel 3.0's does.
foreach (x in [0, 5, -5, 1e10, -9223372036854775807, 2147483647, -2147483648, 2147483648, -2147483649, 4294967295, 3.7, -3.7, 1e20]) print(abs(x) + " ")
print("\n")
