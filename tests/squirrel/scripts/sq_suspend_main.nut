// exit: 5
// suspend() in the main program ends it; its integer value is the exit code.
print("before\n")
suspend(5)
print("not reached\n")
