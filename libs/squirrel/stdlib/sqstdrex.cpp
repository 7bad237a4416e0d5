// Regular expressions for the string library.
//
// Squirrel's regexp is its own small dialect, not POSIX or Perl, and scripts depend on its exact results,
// so this matcher reproduces them:
// - A pattern is a chain of nodes. Each node matches once and commits: there is no general backtracking.
// - `a|b` tries the left chain on its own, then the right chain; the first one that matches is kept
//   whatever follows.
// - A repetition (`* + ? {n} {n,} {n,m}`) takes one more turn at a time and stops as soon as the node
//   after it (looked up the chain, and only when that node is not an optional repetition) would match
//   there, provided the count is already within its bounds. Counts are 16-bit; 65535 means unbounded.
// - A group records its capture only when it is the next group to be numbered in the current attempt, so
//   a repeated group keeps its first turn; a group that fails clears its capture.
// - `^` is the start of the searched range, `$` its end; `\b` looks at the character under the cursor and
//   the one after it, with only white space separating words.
// - `search` tries every start position before the end of the text (never the end itself: an empty text
//   has no match); `match` anchors at both ends.
// - Unknown escapes stand for the character; `?` after a repetition, `{` where no repetition can start, a
//   lone `)`, `|`, `*` or `+` at the start of a chain are plain characters.
//
// Safety: the chain is built without recursion over its length; group nesting, the recursion depth of a
// run and its number of node visits are bounded, so hostile patterns end in an error, not a crash or a hang.
#include "sqstdrex_internal.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxNesting = 200;          // parenthesis depth of a pattern
constexpr int kMaxRunDepth = 2000;        // nested node visits in one run (bounds the C stack)
constexpr int64_t kStepBudget = 1000000000; // node visits per run (a few seconds)
constexpr int kUnbounded = 0xFFFF;        // repetition maximum meaning "no limit"
constexpr int kUnboundedTurns = 0x10000;  // turns an unbounded repetition of an empty match takes

enum class Kind : uint8_t { Char, Any, Set, Bol, Eol, WordB, NotWordB, Group, Alt, Repeat };

struct Node {
	Kind kind = Kind::Char;
	int value = 0;  // Char: byte; Set: set index; Group: capture index or -1; Repeat: child node; Alt: left chain
	int right = -1; // Alt: right chain; Group: first node of the inner chain
	int next = -1;  // following node of the chain
	int min = 0, max = 0; // Repeat
};

struct CharSet {
	uint64_t bits[4] = {0, 0, 0, 0};
	void add(unsigned c) { bits[(c >> 6) & 3] |= uint64_t(1) << (c & 63); }
	bool has(unsigned c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
	void addRange(unsigned lo, unsigned hi) {
		for (unsigned c = lo; c <= hi && c < 256; ++c) add(c);
	}
	void invert() {
		for (uint64_t &b : bits) b = ~b;
	}
	void merge(const CharSet &o) {
		for (int i = 0; i < 4; ++i) bits[i] |= o.bits[i];
	}
};

bool isSpace(unsigned char c) { return std::isspace(c) != 0; }

// The class escapes \a \w \s \d \x \c \p \l \u and the upper-case complements of all but the last two.
bool classEscape(char e, CharSet &out) {
	int (*test)(int) = nullptr;
	bool word = false;
	switch (e) {
	case 'a': case 'A': test = isalpha; break;
	case 'w': case 'W': word = true; break;
	case 's': case 'S': test = isspace; break;
	case 'd': case 'D': test = isdigit; break;
	case 'x': case 'X': test = isxdigit; break;
	case 'c': case 'C': test = iscntrl; break;
	case 'p': case 'P': test = ispunct; break;
	case 'l': test = islower; break;
	case 'u': test = isupper; break;
	default: return false;
	}
	CharSet s;
	for (unsigned c = 0; c < 256; ++c) {
		const bool in = word ? (std::isalnum(static_cast<int>(c)) || c == '_') : test(static_cast<int>(c)) != 0;
		if (in) s.add(c);
	}
	if (std::isupper(static_cast<unsigned char>(e))) s.invert();
	out = s;
	return true;
}

// \n \t \r \f \v; any other escaped character stands for itself.
unsigned char controlEscape(char e) {
	switch (e) {
	case 'n': return '\n';
	case 't': return '\t';
	case 'r': return '\r';
	case 'f': return '\f';
	case 'v': return '\v';
	default: return static_cast<unsigned char>(e);
	}
}

struct Parser {
	const char *p = nullptr;
	const char *error = nullptr;
	std::vector<Node> nodes;
	std::vector<CharSet> sets;
	int ncaptures = 1; // capture 0 is the whole match
	int depth = 0;

	int add(const Node &n) {
		nodes.push_back(n);
		return static_cast<int>(nodes.size()) - 1;
	}
	int fail(const char *msg) {
		if (!error) error = msg;
		return -1;
	}
	bool expect(char c) {
		if (*p != c) {
			fail("expected paren");
			return false;
		}
		++p;
		return true;
	}
	static bool printable(char c) { return std::isprint(static_cast<unsigned char>(c)) != 0; }

	// A chain, optionally starting with ^, optionally followed by | and another chain.
	int parseList() {
		if (++depth > kMaxNesting) return fail("regular expression nested too deeply");
		int head = -1;
		if (*p == '^') {
			++p;
			Node n;
			n.kind = Kind::Bol;
			head = add(n);
		}
		const int chain = parseChain();
		if (chain < 0) return -1;
		if (head >= 0) nodes[head].next = chain;
		else head = chain;
		if (*p == '|') {
			++p;
			Node alt;
			alt.kind = Kind::Alt;
			alt.value = head;
			const int altIdx = add(alt);
			const int rightList = parseList();
			if (rightList < 0) return -1;
			nodes[altIdx].right = rightList;
			head = altIdx;
		}
		--depth;
		return head;
	}

	// Elements linked through `next`. The first element is always read; the chain ends before | ) * + or
	// the end of the pattern.
	int parseChain() {
		int first = -1, last = -1;
		do {
			const int e = parseElement();
			if (e < 0) return -1;
			if (last >= 0) nodes[last].next = e;
			else first = e;
			last = e;
		} while (*p != '|' && *p != ')' && *p != '*' && *p != '+' && *p != '\0');
		return first;
	}

	// Reads 1 to 9 digits (more is an overflow); *p is a digit.
	bool parseNumber(int &out) {
		int n = 0, digits = 0;
		while (std::isdigit(static_cast<unsigned char>(*p))) {
			if (++digits > 9) {
				fail("overflow in numeric constant");
				return false;
			}
			n = n * 10 + (*p++ - '0');
		}
		out = n & 0xFFFF; // counts are 16-bit
		return true;
	}

	int parseElement() {
		int atom;
		switch (*p) {
		case '(': {
			++p;
			Node g;
			g.kind = Kind::Group;
			g.value = -1;
			if (*p == '?') {
				++p;
				if (!expect(':')) return -1;
			} else {
				g.value = ncaptures++;
			}
			atom = add(g);
			const int inner = parseList();
			if (inner < 0) return -1;
			nodes[atom].right = inner;
			if (!expect(')')) return -1;
			break;
		}
		case '[':
			++p;
			atom = parseSet();
			if (atom < 0 || !expect(']')) return -1;
			break;
		case '$': {
			++p;
			Node n;
			n.kind = Kind::Eol;
			atom = add(n);
			break;
		}
		case '.': {
			++p;
			Node n;
			n.kind = Kind::Any;
			atom = add(n);
			break;
		}
		default: atom = parseCharNode(); break;
		}
		if (atom < 0) return -1;
		int min = 0, max = 0;
		switch (*p) {
		case '*': min = 0; max = kUnbounded; ++p; break;
		case '+': min = 1; max = kUnbounded; ++p; break;
		case '?': min = 0; max = 1; ++p; break;
		case '{':
			++p;
			if (!std::isdigit(static_cast<unsigned char>(*p))) return fail("number expected");
			if (!parseNumber(min)) return -1;
			if (*p == '}') {
				max = min;
				++p;
			} else if (*p == ',') {
				++p;
				max = kUnbounded;
				if (std::isdigit(static_cast<unsigned char>(*p)) && !parseNumber(max)) return -1;
				if (!expect('}')) return -1;
			} else {
				return fail(", or } expected");
			}
			break;
		default: return atom;
		}
		Node rep;
		rep.kind = Kind::Repeat;
		rep.value = atom;
		rep.min = min;
		rep.max = max;
		return add(rep);
	}

	int addSetNode(const CharSet &set) {
		sets.push_back(set);
		Node n;
		n.kind = Kind::Set;
		n.value = static_cast<int>(sets.size()) - 1;
		return add(n);
	}

	// A character outside a set: a literal, an escape, a class escape or \b \B.
	int parseCharNode() {
		Node n;
		if (*p == '\\') {
			++p;
			const char e = *p;
			if (e == '\0') { // a trailing backslash stands for the end of the pattern: it never matches text
				n.value = 0;
				return add(n);
			}
			++p;
			CharSet cls;
			if (classEscape(e, cls)) return addSetNode(cls);
			if (e == 'b' || e == 'B') {
				n.kind = e == 'b' ? Kind::WordB : Kind::NotWordB;
				return add(n);
			}
			n.value = controlEscape(e);
			return add(n);
		}
		if (!printable(*p)) return fail("letter expected");
		n.value = static_cast<unsigned char>(*p++);
		return add(n);
	}

	// One member of a set: returns false after an error. With `classes`, a class escape fills `cls` and
	// sets `isClass`; without (the upper end of a range), it gives its letter.
	bool parseSetMember(unsigned &c, CharSet &cls, bool &isClass, bool classes) {
		isClass = false;
		if (*p == '\\') {
			++p;
			const char e = *p;
			if (e == '\0') {
				c = 0;
				return true;
			}
			++p;
			if (classes && classEscape(e, cls)) {
				isClass = true;
				return true;
			}
			c = controlEscape(e);
			return true;
		}
		if (!printable(*p)) {
			fail("letter expected");
			return false;
		}
		c = static_cast<unsigned char>(*p++);
		return true;
	}

	// *p is just past '['. Members are collected into one byte set.
	int parseSet() {
		bool negate = false;
		if (*p == '^') {
			negate = true;
			++p;
		}
		if (*p == ']') return fail("empty class");
		CharSet set;
		bool havePending = false; // a single character or class read but not yet added (it may start a range)
		bool pendingIsClass = false;
		unsigned pending = 0;
		CharSet pendingClass;
		while (*p != ']') {
			if (*p == '-' && havePending) {
				++p;
				// The lower end is compared with the raw pattern character that follows, before escapes.
				const unsigned raw = static_cast<unsigned char>(*p);
				if (pendingIsClass || pending > raw) return fail("invalid range");
				unsigned hi;
				CharSet unused;
				bool noClass;
				if (!parseSetMember(hi, unused, noClass, false)) return -1;
				if (pending <= hi) set.addRange(pending, hi);
				havePending = false;
				continue;
			}
			if (havePending) {
				if (pendingIsClass) set.merge(pendingClass);
				else set.add(pending);
			}
			if (!parseSetMember(pending, pendingClass, pendingIsClass, true)) return -1;
			havePending = true;
		}
		if (havePending) {
			if (pendingIsClass) set.merge(pendingClass);
			else set.add(pending);
		}
		if (negate) set.invert();
		return addSetNode(set);
	}
};

} // namespace

struct SQRex {
	std::vector<Node> nodes;
	std::vector<CharSet> sets;
	int root = 0;
	int nsub = 1;
	// Captures of the last run, as offsets into lastText (begin -1: none).
	std::vector<SQInteger> capBegin, capLen;
	const SQChar *lastText = nullptr;
};

namespace {

struct Runner {
	SQRex &rx;
	const unsigned char *text;
	SQInteger bol, eol;
	int currentSub = 0;
	int depth = 0;
	int64_t steps = 0;
	bool aborted = false;

	unsigned char at(SQInteger sp) const { return sp < eol ? text[sp] : 0; }

	bool atWordBoundary(SQInteger sp) const {
		const unsigned char c = at(sp);
		if (sp == bol && !isSpace(c)) return true;
		if (sp == eol && sp > bol && !isSpace(text[sp - 1])) return true;
		const unsigned char after = sp < eol ? at(sp + 1) : 0;
		return isSpace(c) != isSpace(after);
	}

	// A node that consumes one character: Char, Any or Set.
	static bool consumesOne(const Node &n) { return n.kind == Kind::Char || n.kind == Kind::Any || n.kind == Kind::Set; }

	SQInteger matchOne(const Node &n, SQInteger sp) const {
		if (sp >= eol) return -1;
		switch (n.kind) {
		case Kind::Char: return text[sp] == n.value ? sp + 1 : -1;
		case Kind::Any: return sp + 1;
		default: return rx.sets[n.value].has(text[sp]) ? sp + 1 : -1;
		}
	}

	// The position after node ni matched at sp, or -1. `follow` is the node that comes after ni once
	// its own chain ends (-1 at the end of the pattern); repetitions look at it to decide when to stop.
	inline SQInteger match(int ni, SQInteger sp, int follow) {
		const Node &n = rx.nodes[ni];
		switch (n.kind) {
		case Kind::Char:
		case Kind::Any:
		case Kind::Set: return matchOne(n, sp);
		case Kind::Bol: return sp == bol ? sp : -1;
		case Kind::Eol: return sp == eol ? sp : -1;
		case Kind::WordB: return atWordBoundary(sp) ? sp : -1;
		case Kind::NotWordB: return atWordBoundary(sp) ? -1 : sp;
		default: return matchNested(n, sp, follow);
		}
	}

	// Groups, alternations and repetitions: counted against the step budget and the depth limit.
	SQInteger matchNested(const Node &n, SQInteger sp, int follow) {
		if (aborted) return -1;
		if (++steps > kStepBudget || depth >= kMaxRunDepth) {
			aborted = true;
			return -1;
		}
		++depth;
		SQInteger r;
		if (n.kind == Kind::Group) {
			r = matchGroup(n, sp, follow);
		} else if (n.kind == Kind::Alt) {
			r = matchChainAlone(n.value, sp);
			if (r < 0 && !aborted) r = matchChainAlone(n.right, sp);
		} else {
			r = matchRepeat(n, sp, follow);
		}
		--depth;
		return r;
	}

	// One side of an alternation: its chain with nothing after it.
	SQInteger matchChainAlone(int ni, SQInteger sp) {
		for (;;) {
			sp = match(ni, sp, -1);
			if (sp < 0) return -1;
			if (rx.nodes[ni].next < 0) return sp;
			ni = rx.nodes[ni].next;
		}
	}

	SQInteger matchGroup(const Node &g, SQInteger sp, int follow) {
		int capture = -1;
		if (g.value >= 0 && g.value == currentSub) {
			capture = currentSub++;
			rx.capBegin[capture] = sp;
		}
		const int subAfter = currentSub;
		SQInteger cur = sp;
		for (int ni = g.right;; ni = rx.nodes[ni].next) {
			const int next = rx.nodes[ni].next;
			cur = match(ni, cur, next >= 0 ? next : follow);
			if (cur < 0) {
				if (capture >= 0) {
					rx.capBegin[capture] = -1;
					rx.capLen[capture] = 0;
				}
				return -1;
			}
			if (next < 0) break;
		}
		currentSub = subAfter;
		if (capture >= 0) rx.capLen[capture] = cur - rx.capBegin[capture];
		return cur;
	}

	static bool countFits(int count, int min, int max) { return count >= min && (max == kUnbounded || count <= max); }

	SQInteger matchRepeat(const Node &r, SQInteger sp, int follow) {
		const int stop = r.next >= 0 ? r.next : follow;
		// An optional repetition after this one is not consulted: it would always say "stop here".
		bool checkStop = false;
		int afterStop = -1;
		if (stop >= 0) {
			const Node &s = rx.nodes[stop];
			checkStop = s.kind != Kind::Repeat || s.min != 0;
			if (s.next >= 0) afterStop = s.next;
			else if (follow >= 0 && rx.nodes[follow].next >= 0) afterStop = rx.nodes[follow].next;
		}
		const int limit = r.max == kUnbounded ? kUnboundedTurns : r.max;
		const Node &child = rx.nodes[r.value];
		int count = 0;
		SQInteger cur = sp, good = sp;
		if (consumesOne(child) && (!checkStop || consumesOne(rx.nodes[stop]))) {
			// The common case of a one-character repetition before a one-character node, without recursion.
			const Node *stopNode = checkStop ? &rx.nodes[stop] : nullptr;
			while (count < limit) {
				cur = matchOne(child, cur);
				if (cur < 0) break;
				++count;
				good = cur;
				if (stopNode && matchOne(*stopNode, cur) >= 0 && countFits(count, r.min, r.max)) break;
				if (cur >= eol) break;
			}
			steps += count;
			return countFits(count, r.min, r.max) ? good : -1;
		}
		while (count < limit) {
			const SQInteger before = cur;
			cur = match(r.value, cur, stop);
			if (cur < 0) break;
			++count;
			good = cur;
			bool stopMatches = false;
			if (checkStop) {
				stopMatches = match(stop, cur, afterStop) >= 0;
				if (stopMatches && countFits(count, r.min, r.max)) break;
			}
			if (aborted || cur >= eol) break;
			if (cur == before) {
				// This turn matched nothing, so every later turn repeats it exactly: skip to where the loop
				// would end, at the first count the stop test accepts or at the limit.
				int target = limit;
				if (stopMatches && r.min > count && r.min <= limit && countFits(r.min, r.min, r.max)) target = r.min;
				if (target > count) count = target;
				break;
			}
		}
		if (aborted) return -1;
		return countFits(count, r.min, r.max) ? good : -1;
	}

	void clearCaptures() {
		std::fill(rx.capBegin.begin(), rx.capBegin.end(), -1);
		std::fill(rx.capLen.begin(), rx.capLen.end(), 0);
	}

	RexResult finish(bool found) {
		if (aborted) return RexResult::TooComplex;
		return found ? RexResult::Match : RexResult::NoMatch;
	}

	RexResult search(SQInteger &outBegin, SQInteger &outEnd) {
		clearCaptures();
		if (bol >= eol) return finish(false);
		// When the pattern starts with a character, a set, or a repetition of one that needs at least one
		// turn, a start position that cannot begin it fails at once and touches no capture: skip it.
		const Node *first = &rx.nodes[rx.nodes[rx.root].right];
		if (first->kind == Kind::Repeat && first->min > 0 && consumesOne(rx.nodes[first->value])) first = &rx.nodes[first->value];
		const bool skipChar = first->kind == Kind::Char;
		const CharSet *skipSet = first->kind == Kind::Set ? &rx.sets[first->value] : nullptr;
		for (SQInteger b = bol; b < eol; ++b) {
			if (skipChar && text[b] != first->value) {
				const void *hit = std::memchr(text + b, first->value, static_cast<size_t>(eol - b));
				if (!hit) break;
				b = static_cast<const unsigned char *>(hit) - text;
			} else if (skipSet) {
				while (b < eol && !skipSet->has(text[b])) ++b;
				if (b == eol) break;
			}
			currentSub = 0;
			const SQInteger end = match(rx.root, b, -1);
			if (aborted) break;
			if (end >= 0) {
				outBegin = b;
				outEnd = end;
				return finish(true);
			}
		}
		return finish(false);
	}

	RexResult matchWhole() {
		clearCaptures();
		currentSub = 0;
		const SQInteger end = match(rx.root, bol, -1);
		return finish(end >= 0 && end == eol);
	}
};

} // namespace

RexResult sqstdRexRun(SQRex *exp, const SQChar *text, SQInteger len, SQInteger start, bool whole, SQInteger *outBegin,
                      SQInteger *outEnd) {
	if (!exp || !text || start < 0 || start > len) return RexResult::NoMatch;
	Runner r{*exp, reinterpret_cast<const unsigned char *>(text), start, len};
	SQInteger b = start, e = start;
	const RexResult res = whole ? r.matchWhole() : r.search(b, e);
	exp->lastText = res == RexResult::Match ? text : nullptr;
	if (whole) e = len;
	if (outBegin) *outBegin = b;
	if (outEnd) *outEnd = e;
	return res;
}

extern "C" SQRex *sqstd_rex_compile(const SQChar *pattern, const SQChar **error) {
	if (!pattern) {
		if (error) *error = "null pattern";
		return nullptr;
	}
	Parser ps;
	ps.p = pattern;
	Node root;
	root.kind = Kind::Group;
	root.value = 0;
	ps.add(root);
	const int list = ps.parseList();
	if (list >= 0 && !ps.error && *ps.p != '\0') ps.fail("unexpected character");
	if (list < 0 || ps.error) {
		if (error) *error = ps.error ? ps.error : "invalid regular expression";
		return nullptr;
	}
	ps.nodes[0].right = list;
	SQRex *rx = new SQRex;
	rx->nodes = std::move(ps.nodes);
	rx->sets = std::move(ps.sets);
	rx->nsub = ps.ncaptures;
	rx->capBegin.assign(static_cast<size_t>(rx->nsub), -1);
	rx->capLen.assign(static_cast<size_t>(rx->nsub), 0);
	return rx;
}

extern "C" void sqstd_rex_free(SQRex *exp) { delete exp; }

extern "C" SQBool sqstd_rex_match(SQRex *exp, const SQChar *text) {
	if (!text) return SQFalse;
	return sqstdRexRun(exp, text, static_cast<SQInteger>(std::strlen(text)), 0, true) == RexResult::Match;
}

extern "C" SQBool sqstd_rex_searchrange(SQRex *exp, const SQChar *text_begin, const SQChar *text_end,
                                        const SQChar **out_begin, const SQChar **out_end) {
	if (!text_begin || !text_end || text_end < text_begin) return SQFalse;
	SQInteger b = 0, e = 0;
	if (sqstdRexRun(exp, text_begin, text_end - text_begin, 0, false, &b, &e) != RexResult::Match) return SQFalse;
	if (out_begin) *out_begin = text_begin + b;
	if (out_end) *out_end = text_begin + e;
	return SQTrue;
}

extern "C" SQBool sqstd_rex_search(SQRex *exp, const SQChar *text, const SQChar **out_begin, const SQChar **out_end) {
	if (!text) return SQFalse;
	return sqstd_rex_searchrange(exp, text, text + std::strlen(text), out_begin, out_end);
}

extern "C" SQInteger sqstd_rex_getsubexpcount(SQRex *exp) { return exp ? exp->nsub : 0; }

extern "C" SQBool sqstd_rex_getsubexp(SQRex *exp, SQInteger n, SQRexMatch *subexp) {
	if (!exp || !subexp || n < 0 || n >= exp->nsub || !exp->lastText) return SQFalse;
	const SQInteger b = exp->capBegin[static_cast<size_t>(n)];
	if (b < 0) {
		subexp->begin = nullptr;
		subexp->len = 0;
	} else {
		subexp->begin = exp->lastText + b;
		subexp->len = exp->capLen[static_cast<size_t>(n)];
	}
	return SQTrue;
}
