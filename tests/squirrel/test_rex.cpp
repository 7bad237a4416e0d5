// The regular-expression engine of the string library, driven through its C interface.
#include "sqstdrex_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Compiled {
	SQRex *rex = nullptr;
	const SQChar *error = nullptr;
	explicit Compiled(const char *pattern) { rex = sqstd_rex_compile(pattern, &error); }
	~Compiled() { sqstd_rex_free(rex); }
	Compiled(const Compiled &) = delete;
	Compiled &operator=(const Compiled &) = delete;
};

// Subexpression offsets of the last match as "b,e" pairs ("-" for a group that took no part).
std::string groups(SQRex *rex, const char *text) {
	std::string out;
	for (SQInteger i = 0; i < sqstd_rex_getsubexpcount(rex); ++i) {
		SQRexMatch m;
		EXPECT_TRUE(sqstd_rex_getsubexp(rex, i, &m));
		if (!out.empty()) out += ' ';
		if (!m.begin) out += '-';
		else out += std::to_string(m.begin - text) + "," + std::to_string(m.begin - text + m.len);
	}
	return out;
}

struct SearchCase {
	const char *pattern;
	const char *text;
	const char *expected; // groups of the leftmost match, or "" for no match
};

TEST(SquirrelRex, SearchFindsLeftmostMatchWithGroups) {
	const SearchCase cases[] = {
		{"abc", "xxabcxx", "2,5"},
		{"a|ab", "ab", "0,1"},                       // alternatives in priority order
		{"(a+)(b*)", "caaabbd", "1,6 1,4 4,6"},       // greedy
		{"(a*?)b", "aab", "0,3 0,2"},                 // lazy still finds the leftmost match
		{"a{2,}?", "aaaa", "0,2"},
		{"a{2,3}", "aaaa", "0,3"},
		{"(x)?y", "y", "0,1 -"},
		{"(a|b)*c", "ababc", "0,5 3,4"},              // last iteration of a group wins
		{"x*", "abc", "0,0"},                         // empty match at the start
		{"$", "abc", "3,3"},
		{"^b", "ab", ""},
		{"\\bfoo\\b", "a foo b", "2,5"},
		{"\\Bfoo", "afoo foo", "1,4"},
		{"[\\d\\s]+", "ab 12 3c", "2,7"},
		{"[]a]+", "]a]x", "0,3"},
		{"[a-]+", "xa-a", "1,4"},
		{"[^a-c]+", "abcdefabc", "3,6"},
		{"\\w+@\\w+\\.com", "mail joe@site.com now", "5,17"},
		{"(?:ab)+(c)", "xababc", "1,6 5,6"},
		{"\\.\\*\\(", "a.*(", "1,4"},
		{"a\\tb", "a\tb", "0,3"},
		{"(a*)*b", "aaaa", ""},
		{"", "abc", "0,0"},
	};
	for (const SearchCase &c : cases) {
		SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
		Compiled rx(c.pattern);
		ASSERT_NE(rx.rex, nullptr) << rx.error;
		const char *b = nullptr, *e = nullptr;
		const bool found = sqstd_rex_search(rx.rex, c.text, &b, &e);
		if (!*c.expected) {
			EXPECT_FALSE(found);
			continue;
		}
		ASSERT_TRUE(found);
		EXPECT_EQ(groups(rx.rex, c.text), c.expected);
		EXPECT_EQ(std::to_string(b - c.text) + "," + std::to_string(e - c.text), groups(rx.rex, c.text).substr(0, groups(rx.rex, c.text).find(' ')));
	}
}

TEST(SquirrelRex, MatchNeedsTheWholeText) {
	const struct {
		const char *pattern, *text;
		bool expected;
	} cases[] = {
		{"a+b", "aaab", true},  {"a+b", "aaabc", false}, {"a+b", "xaab", false}, {"a|ab", "ab", true},
		{"^x*$", "", true},     {".", "", false},        {"colou?r", "color", true}, {"colou?r", "colour", true},
		{"(a+)+", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true}, {"\\d\\D\\w\\W\\s\\S", "1a_ \tx", true},
	};
	for (const auto &c : cases) {
		Compiled rx(c.pattern);
		ASSERT_NE(rx.rex, nullptr) << c.pattern;
		EXPECT_EQ(sqstd_rex_match(rx.rex, c.text) != 0, c.expected) << c.pattern << " on " << c.text;
	}
}

TEST(SquirrelRex, SubexpressionCountIncludesTheWholeMatch) {
	Compiled plain("abc"), three("(a)(b(c))"), nonCapturing("(?:a)(b)");
	EXPECT_EQ(sqstd_rex_getsubexpcount(plain.rex), 1);
	EXPECT_EQ(sqstd_rex_getsubexpcount(three.rex), 4);
	EXPECT_EQ(sqstd_rex_getsubexpcount(nonCapturing.rex), 2);
	SQRexMatch m;
	EXPECT_FALSE(sqstd_rex_getsubexp(three.rex, 0, &m)); // no match yet
	EXPECT_FALSE(sqstd_rex_getsubexp(three.rex, 4, &m));
}

TEST(SquirrelRex, MalformedPatternsAreRejectedWithAReason) {
	const char *bad[] = {"(ab", "ab)", "a**", "*a", "+", "[abc", "a{3,1}", "a{", "a{x}", "\\", "[z-a]", "a{1001}"};
	for (const char *p : bad) {
		Compiled rx(p);
		EXPECT_EQ(rx.rex, nullptr) << p;
		EXPECT_NE(rx.error, nullptr) << p;
		if (rx.error) {
			EXPECT_GT(std::strlen(rx.error), 0u) << p;
		}
	}
	const SQChar *error = nullptr;
	EXPECT_EQ(sqstd_rex_compile(nullptr, &error), nullptr);
}

TEST(SquirrelRex, HostilePatternsAreBoundedNotExponentialOrDeep) {
	// Nesting and size limits fail at compile time instead of exhausting the C stack or memory.
	const std::string deep(100000, '(');
	Compiled deepGroups(deep.c_str());
	EXPECT_EQ(deepGroups.rex, nullptr);
	const std::string deepNonCapturing = [] {
		std::string s;
		for (int i = 0; i < 20000; ++i) s += "(?:";
		return s;
	}();
	Compiled deepNc(deepNonCapturing.c_str());
	EXPECT_EQ(deepNc.rex, nullptr);
	Compiled huge("((a{1000}){1000}){1000}");
	EXPECT_EQ(huge.rex, nullptr);

	// Classic catastrophic-backtracking patterns finish (no match) on long texts.
	const std::string as(20000, 'a');
	for (const char *p : {"(a*)*b", "(a|aa)*c", "(a+)+b", "(a?){30}a{30}b"}) {
		Compiled rx(p);
		ASSERT_NE(rx.rex, nullptr) << p;
		EXPECT_EQ(sqstdRexRun(rx.rex, as.data(), static_cast<SQInteger>(as.size()), 0, false), RexResult::NoMatch) << p;
	}
}

TEST(SquirrelRex, StepBudgetStopsLargeProgramsOnLargeTexts) {
	// About 4000 instructions that all stay alive across a 200 kB text: far over the budget.
	Compiled rx("(?:a?){1000}(?:a?){1000}b");
	ASSERT_NE(rx.rex, nullptr) << rx.error;
	const std::string as(200000, 'a');
	EXPECT_EQ(sqstdRexRun(rx.rex, as.data(), static_cast<SQInteger>(as.size()), 0, false), RexResult::TooComplex);
}

TEST(SquirrelRex, ExplicitLengthAndStartOffset) {
	Compiled rx("b+");
	const char text[] = {'a', '\0', 'b', 'b', 'a', 'b'};
	ASSERT_EQ(sqstdRexRun(rx.rex, text, 6, 0, false), RexResult::Match); // NUL does not end the text
	EXPECT_EQ(groups(rx.rex, text), "2,4");
	ASSERT_EQ(sqstdRexRun(rx.rex, text, 6, 4, false), RexResult::Match);
	EXPECT_EQ(groups(rx.rex, text), "5,6");
	EXPECT_EQ(sqstdRexRun(rx.rex, text, 6, 7, false), RexResult::NoMatch); // start past the end
	EXPECT_EQ(sqstdRexRun(rx.rex, text, 6, -1, false), RexResult::NoMatch);
	Compiled anchored("^b");
	EXPECT_EQ(sqstdRexRun(anchored.rex, text, 6, 2, false), RexResult::Match); // ^ is the start position
	const char *b = nullptr, *e = nullptr;
	EXPECT_TRUE(sqstd_rex_searchrange(rx.rex, text + 2, text + 6, &b, &e));
	EXPECT_EQ(b, text + 2);
	EXPECT_EQ(e, text + 4);
}

} // namespace
