// Regular expressions: compiling, match, search with a start offset and capture on short and long texts.
local words = regexp(@"\w+")
local mail = regexp(@"(\w+)@(\w+)\.(com|org)")
local num = regexp(@"^[-+]?\d+(\.\d+)?$")
local line = "the quick brown fox mails joe@example.com and ann@site.org about 42 lazy dogs"
local count = 0
for (local r = 0; r < 20000; r++) {
	local pos = 0
	while (true) {
		local m = words.search(line, pos)
		if (m == null) break
		count++
		pos = m.end
	}
	local c = mail.capture(line)
	count += c[1].end - c[1].begin
	if (num.match("-123.456")) count++
	if (!num.match("12a")) count++
}
for (local i = 0; i < 20000; i++) if (regexp("[a-z]+" + (i % 10)).match("abc" + (i % 10))) count++
local long = ""
for (local i = 0; i < 2000; i++) long += "abc def, "
long += "end@mail.org"
for (local i = 0; i < 100; i++) count += mail.search(long).begin
print("regexp " + count + "\n")
