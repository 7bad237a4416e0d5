// exit: 0
seterrorhandler(function(e) { print("handler got " + e + "\n") })
print("before\n")
throw "boom"
