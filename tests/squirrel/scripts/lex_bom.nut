// A UTF-8 byte-order mark at the start of a script is skipped.
print("bom skipped\n")
