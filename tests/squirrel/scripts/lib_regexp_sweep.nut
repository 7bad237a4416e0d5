// Regular expressions of many forms (quantifiers, classes, groups, escapes, refused patterns) over a set
// of subjects: search, capture and match. A "." or negated class running to the end of the text is left
// out: 3.0.7 reads past the end there.
local pats = ["a", "a*", "a+", "a?", "a{2}", "a{2,}", "a{1,2}", "a*?", "a+?", "^a", "a$", "^$", ".", "[abc]", "[^abc]", "[a-c]+", "[-a]", "[a-]", "[]]", "[\\]]",
	"(a)(b)?", "(a|b)+", "(?:ab)+", "a|", "|a", "\\d+", "\\w+", "\\s", "\\S+", "\\D", "\\W", "\\.", "\\b", "\\Ba", "x\\bx", "\\x41", "\\t", "(a*)*", "(a|ab)(c|bcd)",
	"[\\d]+", "[\\w.]+@", "\\(", "a{,2}", "a{2", "(", ")", "[", "*a", "+", "a**", "\\", "\\q", "[z-a]", "(?:", "(?=a)", "\\1", "\\p", "\\l+", "\\u+", "\\a", "\\c"]
local subjects = ["", "a", "aaa", "abc", "ab ab", "xyz", "AbC 123 d_e.f@g", "abcd", "]", "a\tb", "((a))"]
foreach (p in pats) {
	local re
	try { re = regexp(p) } catch (e) { print(p + ": E(" + e + ")\n"); continue }
	local line = p + ": n=" + re.subexpcount()
	foreach (s in subjects) {
		local m = re.search(s)
		local part = m ? m.begin + "-" + m.end : "no"
		local c = re.capture(s)
		if (c) foreach (x in c) part += "," + x.begin + ":" + x.end
		part += (re.match(s) ? "M" : "")
		line += " " + part
	}
	print(line + "\n")
}
