// The regexp class: match, search, capture and subexpcount.
local r = regexp("a+b")
print(r.match("aaab") + " " + r.match("aaabc") + " " + r.match("b") + " " + r.match("") + "\n")
local s = r.search("xxaab yab")
print(s.begin + " " + s.end + "\n")
local s2 = r.search("xxaab yab", 5)
print(s2.begin + " " + s2.end + "\n")
print(r.search("nothing") + " " + r.subexpcount() + "\n")
local date = regexp(@"(\d+)-(\d+)-(\d+)")
print(date.subexpcount() + "\n")
local text = "on 2026-12-12!"
local caps = date.capture(text)
foreach (c in caps) print(c.begin + "," + c.end + " ")
print("\n")
foreach (c in caps) print(text.slice(c.begin, c.end) + " ")
print("\n")
print(date.capture("no date") + "\n")
print(regexp(@"^[\w.]+@\w+\.\w+$").match("joe.b@site.org") + " " + regexp(@"^[\w.]+@\w+\.\w+$").match("joe@site") + "\n")
local ws = regexp(@"\s+").search("ab  \tcd")
print(ws.begin + " " + ws.end + "\n")
print(regexp("cat|dog").search("hotdog").begin + " " + regexp("colou?r").match("color") + " " + regexp("colou?r").match("colour") + "\n")
print(regexp("^x*$").match("") + " " + regexp("^x*$").match("xxx") + " " + regexp("^x*$").match("xxy") + "\n")
local nd = regexp("[^0-9]+").search("123abc456")
print(nd.begin + " " + nd.end + "\n")
local rep = regexp("a{2,3}").search("caaaat")
print(rep.begin + " " + rep.end + "\n")
// \b holds where the character under the cursor and the next one differ in being white space
print(regexp(@"\bword\b").search("word here").begin + " " + regexp(@"\bword\b").search("a word here") + " " + regexp(@"\bword").search("swordfish") + "\n")
local opt = regexp("(x)?(y)").capture("y")
print(opt[1].begin + " " + opt[2].begin + "\n")
print(regexp(@"\d\D\w\W\s\S").match("1a_ \tx") + " " + regexp("[a-c][^a-c]").match("bz") + " " + regexp(".").match("") + "\n")
local bad = ["(ab", "a**", "[abc", "*a", "a{3,1}"]
foreach (p in bad) {
	try { regexp(p); print(p + " compiled\n") } catch (e) { print(p + " rejected\n") }
}
local long = ""
for (local i = 0; i < 5000; i++) long += "a"
print(regexp("(a*)*b").match(long) + " " + regexp("(a|aa)*c").search(long) + " " + regexp("(a+)+").match(long) + "\n")
