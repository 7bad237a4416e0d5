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
	const char *expected; // groups of the match, or "" for no match
};

// Squirrel's dialect through the C interface: committed alternatives, repetitions that stop at the
// first place the rest matches, first-turn captures (the script-level table covers the rest).
TEST(SquirrelRex, SearchFollowsTheDialect) {
	const SearchCase cases[] = {
		{"abc", "xxabcxx", "2,5"},
		{"a|ab", "ab", "0,1"},
		{"(a|ab)c", "abc", ""},                     // an alternative is not revisited
		{"(a+)(a+)", "aaaa", "0,4 0,1 1,4"},        // the first repetition stops where the second matches
		{"(.*)c", "abcabc", "0,3 0,2"},
		{"(a|b)*c", "ababc", "0,5 0,1"},            // a repeated group keeps its first turn
		{"(x)?y", "y", "0,1 -"},
		{"x*", "abc", "0,0"},
		{"$", "abc", ""},                           // the end itself is never a start position
		{"a{2,3}", "aaaa", "0,3"},
		{"\\bfoo", "a foo", ""},                    // \b looks at this character and the next
		{"foo\\b", "a foo b", "2,5"},
		{"[a-c-e]+", "xabce-", "1,6"},
		{"(?:ab)+(c)", "xababc", "1,6 -"},         // the stop test took the number of (c)
		{"a*?", "aa?", "0,3"},                      // ? after a repetition is a character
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
		const std::string g = groups(rx.rex, c.text);
		EXPECT_EQ(g, c.expected);
		EXPECT_EQ(std::to_string(b - c.text) + "," + std::to_string(e - c.text), g.substr(0, g.find(' ')));
	}
}

TEST(SquirrelRex, MatchNeedsTheWholeText) {
	const struct {
		const char *pattern, *text;
		bool expected;
	} cases[] = {
		{"a+b", "aaab", true},  {"a+b", "aaabc", false}, {"a+b", "xaab", false}, {"a|ab", "ab", false},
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

TEST(SquirrelRex, MalformedPatternsAreRejectedWithTheDialectsWords) {
	const struct {
		const char *pattern, *error;
	} cases[] = {
		{"(ab", "expected paren"},   {"(?a)", "expected paren"},     {"ab)", "unexpected character"},
		{"a**", "unexpected character"}, {"[abc", "letter expected"}, {"a|", "letter expected"},
		{"", "letter expected"},     {"[]", "empty class"},           {"[z-a]", "invalid range"},
		{"[\\w-z]", "invalid range"}, {"a{", "number expected"},    {"a{2", ", or } expected"},
		{"a{1234567890}", "overflow in numeric constant"},            {"a\tb", "letter expected"},
	};
	for (const auto &c : cases) {
		Compiled rx(c.pattern);
		EXPECT_EQ(rx.rex, nullptr) << c.pattern;
		ASSERT_NE(rx.error, nullptr) << c.pattern;
		EXPECT_STREQ(rx.error, c.error) << c.pattern;
	}
	for (const char *accepted : {"*a", "+", ")", "|a", "a{3,1}", "\\"}) {
		Compiled rx(accepted);
		EXPECT_NE(rx.rex, nullptr) << accepted;
	}
	const SQChar *error = nullptr;
	EXPECT_EQ(sqstd_rex_compile(nullptr, &error), nullptr);
}

TEST(SquirrelRex, HostilePatternsAreBoundedNotExponentialOrDeep) {
	// Nesting fails at compile time instead of exhausting the C stack; long chains are built without recursion.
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
	const std::string longChain(200000, 'a');
	Compiled chain(longChain.c_str());
	ASSERT_NE(chain.rex, nullptr);
	EXPECT_TRUE(sqstd_rex_match(chain.rex, longChain.c_str()));

	// Patterns that make backtracking matchers run for ever finish on long texts (in quadratic time).
	const std::string as(5000, 'a');
	for (const char *p : {"(a*)*b", "(a|aa)*c", "(a+)+b", "(a?){30}a{30}b"}) {
		Compiled rx(p);
		ASSERT_NE(rx.rex, nullptr) << p;
		EXPECT_NE(sqstdRexRun(rx.rex, as.data(), static_cast<SQInteger>(as.size()), 0, false), RexResult::Match) << p;
	}
}

TEST(SquirrelRex, ChainsOfRepetitionsEndInAnErrorNotACrash) {
	// Each repetition asks the next one whether to stop, so a long chain of them nests deeply and
	// multiplies the work: the run gives up with TooComplex.
	std::string p;
	for (int i = 0; i < 5000; ++i) p += "a+";
	p += "b";
	Compiled rx(p.c_str());
	ASSERT_NE(rx.rex, nullptr) << rx.error;
	const std::string as(20000, 'a');
	EXPECT_EQ(sqstdRexRun(rx.rex, as.data(), static_cast<SQInteger>(as.size()), 0, false), RexResult::TooComplex);
}

TEST(SquirrelRex, ExplicitLengthAndStartOffset) {
	Compiled rx("b+");
	const char text[] = {'a', '\0', 'b', 'b', 'a', 'b'};
	ASSERT_EQ(sqstdRexRun(rx.rex, text, 6, 0, false), RexResult::Match); // the engine takes lengths, not NULs
	EXPECT_EQ(groups(rx.rex, text), "2,4");
	ASSERT_EQ(sqstdRexRun(rx.rex, text, 6, 4, false), RexResult::Match);
	EXPECT_EQ(groups(rx.rex, text), "5,6");
	EXPECT_EQ(sqstdRexRun(rx.rex, text, 6, 7, false), RexResult::NoMatch); // start past the end
	EXPECT_EQ(sqstdRexRun(rx.rex, text, 6, 6, false), RexResult::NoMatch); // nothing left to search
	EXPECT_EQ(sqstdRexRun(rx.rex, text, 6, -1, false), RexResult::NoMatch);
	Compiled anchored("^b");
	EXPECT_EQ(sqstdRexRun(anchored.rex, text, 6, 2, false), RexResult::Match); // ^ is the start position
	const char *b = nullptr, *e = nullptr;
	EXPECT_TRUE(sqstd_rex_searchrange(rx.rex, text + 2, text + 6, &b, &e));
	EXPECT_EQ(b, text + 2);
	EXPECT_EQ(e, text + 4);
}

} // namespace
