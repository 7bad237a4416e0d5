// Regular expressions for the string library.
//
// A pattern is parsed into a small syntax tree and compiled to a program for a Pike virtual machine:
// all alternatives advance through the text in lock step, in priority order, so a match costs at most
// (text length x program size) steps, never exponential time, and no part of the matcher recurses on
// the C stack over the text or the program. Parsing recursion is bounded by a nesting limit, the
// program by a size limit, and every run by a step budget, so hostile patterns fail with an error
// instead of hanging or crashing.
#include "sqstdrex_internal.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxNesting = 100;        // parenthesis depth
constexpr int kMaxRepeatCount = 1000;   // n and m in {n,m}
constexpr size_t kMaxProgram = 10000;   // compiled instructions
// Every live thread carries a copy of the capture offsets, so their number bounds the memory per step.
constexpr size_t kMaxSubexpressions = 64;
constexpr int64_t kStepBudget = 40000000; // thread steps per run

enum class Op : uint8_t { Char, Any, Class, Split, Jmp, Save, Bol, Eol, WordB, NotWordB, Match };

struct Inst {
	Op op;
	int x = 0; // Char: character; Class: set index; Split/Jmp: first target; Save: slot
	int y = 0; // Split: second (lower priority) target
};

struct CharSet {
	uint64_t bits[4] = {0, 0, 0, 0};
	void add(unsigned c) { bits[c >> 6] |= uint64_t(1) << (c & 63); }
	bool has(unsigned c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
	void invert() {
		for (uint64_t &b : bits) b = ~b;
	}
	void merge(const CharSet &o) {
		for (int i = 0; i < 4; ++i) bits[i] |= o.bits[i];
	}
};

enum class NodeKind : uint8_t { Empty, Char, Any, Class, Bol, Eol, WordB, NotWordB, Group, Concat, Alt, Repeat };

struct Node {
	NodeKind kind = NodeKind::Empty;
	int value = 0;          // Char: character; Class: set index; Group: capture index or -1
	int min = 0, max = 0;   // Repeat; max < 0 means unbounded
	bool greedy = true;
	std::vector<int> kids;
};

bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

// The class escapes: \w \s \d \x \c \p \l \u \a and their upper-case complements.
bool classEscape(char e, CharSet &out) {
	const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(e)));
	int (*test)(int) = nullptr;
	switch (lower) {
	case 'w': break;
	case 's': test = isspace; break;
	case 'd': test = isdigit; break;
	case 'x': test = isxdigit; break;
	case 'c': test = iscntrl; break;
	case 'p': test = ispunct; break;
	case 'l': test = islower; break;
	case 'u': test = isupper; break;
	case 'a': test = isalpha; break;
	default: return false;
	}
	CharSet s;
	for (unsigned c = 0; c < 256; ++c) {
		const bool in = test ? test(static_cast<int>(c)) != 0 : isWordChar(static_cast<unsigned char>(c));
		if (in) s.add(c);
	}
	if (e != lower) s.invert();
	out = s;
	return true;
}

// Single-character escapes; anything else escaped stands for itself.
unsigned char literalEscape(char e) {
	switch (e) {
	case 't': return '\t';
	case 'n': return '\n';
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

	int add(Node n) {
		nodes.push_back(std::move(n));
		return static_cast<int>(nodes.size()) - 1;
	}
	int fail(const char *msg) {
		if (!error) error = msg;
		return -1;
	}

	int parseAlt(int depth) {
		if (depth > kMaxNesting) return fail("regular expression nested too deeply");
		int first = parseSeq(depth);
		if (first < 0 || *p != '|') return first;
		Node alt;
		alt.kind = NodeKind::Alt;
		alt.kids.push_back(first);
		while (*p == '|') {
			++p;
			const int next = parseSeq(depth);
			if (next < 0) return -1;
			alt.kids.push_back(next);
		}
		return add(std::move(alt));
	}

	int parseSeq(int depth) {
		Node seq;
		seq.kind = NodeKind::Concat;
		while (*p && *p != '|' && *p != ')') {
			int atom = parseAtom(depth);
			if (atom < 0) return -1;
			atom = parseQuantifier(atom);
			if (atom < 0) return -1;
			seq.kids.push_back(atom);
		}
		if (seq.kids.size() == 1) return seq.kids[0];
		return add(std::move(seq));
	}

	bool parseCount(int &out) {
		if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
		int n = 0;
		while (std::isdigit(static_cast<unsigned char>(*p))) {
			n = n * 10 + (*p - '0');
			if (n > kMaxRepeatCount) {
				fail("repetition count too large");
				return false;
			}
			++p;
		}
		out = n;
		return true;
	}

	int parseQuantifier(int atom) {
		int min, max;
		switch (*p) {
		case '*': min = 0; max = -1; ++p; break;
		case '+': min = 1; max = -1; ++p; break;
		case '?': min = 0; max = 1; ++p; break;
		case '{': {
			++p;
			if (!parseCount(min)) return fail("expected a number in '{}'");
			max = min;
			if (*p == ',') {
				++p;
				max = -1;
				if (*p != '}' && !parseCount(max)) return fail("expected a number in '{}'");
			}
			if (*p != '}') return fail("expected '}'");
			++p;
			if (max >= 0 && max < min) return fail("invalid repetition range");
			break;
		}
		default: return atom;
		}
		Node rep;
		rep.kind = NodeKind::Repeat;
		rep.min = min;
		rep.max = max;
		if (*p == '?') {
			rep.greedy = false;
			++p;
		}
		if (*p == '*' || *p == '+' || *p == '{' || *p == '?') return fail("nothing to repeat");
		rep.kids.push_back(atom);
		return add(std::move(rep));
	}

	int parseSet() {
		// *p is just past '['
		CharSet set;
		bool negate = false;
		if (*p == '^') {
			negate = true;
			++p;
		}
		bool first = true;
		while (*p && (*p != ']' || first)) {
			first = false;
			unsigned char lo;
			if (*p == '\\') {
				++p;
				if (!*p) return fail("unfinished set");
				CharSet cls;
				if (classEscape(*p, cls)) {
					set.merge(cls);
					++p;
					continue;
				}
				lo = literalEscape(*p++);
			} else {
				lo = static_cast<unsigned char>(*p++);
			}
			if (*p == '-' && p[1] && p[1] != ']') {
				++p;
				unsigned char hi;
				if (*p == '\\') {
					++p;
					if (!*p) return fail("unfinished set");
					hi = literalEscape(*p++);
				} else {
					hi = static_cast<unsigned char>(*p++);
				}
				if (hi < lo) return fail("invalid range in set");
				for (unsigned c = lo; c <= hi; ++c) set.add(c);
			} else {
				set.add(lo);
			}
		}
		if (*p != ']') return fail("expected ']'");
		++p;
		if (negate) set.invert();
		return addSet(set);
	}

	int addSet(const CharSet &set) {
		sets.push_back(set);
		Node n;
		n.kind = NodeKind::Class;
		n.value = static_cast<int>(sets.size()) - 1;
		return add(std::move(n));
	}

	int parseAtom(int depth) {
		Node n;
		const char c = *p++;
		switch (c) {
		case '(': {
			n.kind = NodeKind::Group;
			n.value = -1;
			if (p[0] == '?' && p[1] == ':') {
				p += 2;
			} else {
				if (static_cast<size_t>(ncaptures) >= kMaxSubexpressions) return fail("too many subexpressions");
				n.value = ncaptures++;
			}
			const int inner = (*p == ')') ? add(Node{}) : parseAlt(depth + 1);
			if (inner < 0) return -1;
			if (*p != ')') return fail("expected ')'");
			++p;
			n.kids.push_back(inner);
			return add(std::move(n));
		}
		case '[': return parseSet();
		case '.': n.kind = NodeKind::Any; return add(std::move(n));
		case '^': n.kind = NodeKind::Bol; return add(std::move(n));
		case '$': n.kind = NodeKind::Eol; return add(std::move(n));
		case '*':
		case '+':
		case '?':
		case '{': return fail("nothing to repeat");
		case '\\': {
			if (!*p) return fail("trailing '\\' in pattern");
			const char e = *p++;
			if (e == 'b' || e == 'B') {
				n.kind = (e == 'b') ? NodeKind::WordB : NodeKind::NotWordB;
				return add(std::move(n));
			}
			CharSet cls;
			if (classEscape(e, cls)) return addSet(cls);
			n.kind = NodeKind::Char;
			n.value = literalEscape(e);
			return add(std::move(n));
		}
		default:
			n.kind = NodeKind::Char;
			n.value = static_cast<unsigned char>(c);
			return add(std::move(n));
		}
	}
};

struct Compiler {
	explicit Compiler(const std::vector<Node> &n) : nodes(n) {}
	const std::vector<Node> &nodes;
	std::vector<Inst> prog;
	bool tooBig = false;

	int emit(Op op, int x = 0, int y = 0) {
		if (prog.size() >= kMaxProgram) {
			tooBig = true;
			return static_cast<int>(prog.size()) - 1;
		}
		prog.push_back(Inst{op, x, y});
		return static_cast<int>(prog.size()) - 1;
	}
	int here() const { return static_cast<int>(prog.size()); }

	// Recursion depth follows the syntax tree, which the parser's nesting limit keeps shallow.
	void gen(int idx) {
		if (tooBig) return;
		const Node &n = nodes[idx];
		switch (n.kind) {
		case NodeKind::Empty: break;
		case NodeKind::Char: emit(Op::Char, n.value); break;
		case NodeKind::Any: emit(Op::Any); break;
		case NodeKind::Class: emit(Op::Class, n.value); break;
		case NodeKind::Bol: emit(Op::Bol); break;
		case NodeKind::Eol: emit(Op::Eol); break;
		case NodeKind::WordB: emit(Op::WordB); break;
		case NodeKind::NotWordB: emit(Op::NotWordB); break;
		case NodeKind::Group:
			if (n.value >= 0) emit(Op::Save, 2 * n.value);
			gen(n.kids[0]);
			if (n.value >= 0) emit(Op::Save, 2 * n.value + 1);
			break;
		case NodeKind::Concat:
			for (int k : n.kids) gen(k);
			break;
		case NodeKind::Alt: {
			std::vector<int> jumps;
			for (size_t i = 0; i < n.kids.size() && !tooBig; ++i) {
				if (i + 1 < n.kids.size()) {
					const int split = emit(Op::Split);
					prog[split].x = here();
					gen(n.kids[i]);
					jumps.push_back(emit(Op::Jmp));
					prog[split].y = here();
				} else {
					gen(n.kids[i]);
				}
			}
			if (tooBig) return;
			for (int j : jumps) prog[j].x = here();
			break;
		}
		case NodeKind::Repeat: genRepeat(n); break;
		}
	}

	// A split whose preferred branch is `body` for greedy loops and `out` for lazy ones.
	void setSplit(int split, int body, int out, bool greedy) {
		prog[split].x = greedy ? body : out;
		prog[split].y = greedy ? out : body;
	}

	void genRepeat(const Node &n) {
		const int child = n.kids[0];
		for (int i = 0; i < n.min && !tooBig; ++i) gen(child);
		if (n.max < 0) {
			const int split = emit(Op::Split);
			const int body = here();
			gen(child);
			emit(Op::Jmp, split);
			if (tooBig) return;
			setSplit(split, body, here(), n.greedy);
			return;
		}
		std::vector<int> splits;
		for (int i = n.min; i < n.max && !tooBig; ++i) {
			splits.push_back(emit(Op::Split));
			gen(child);
		}
		if (tooBig) return;
		const int out = here();
		for (int s : splits) setSplit(s, s + 1, out, n.greedy);
	}
};

} // namespace

struct SQRex {
	std::vector<Inst> prog;
	std::vector<CharSet> sets;
	int nsub = 1;
	// Result of the last successful run: offsets into lastText, -1 where a group did not take part.
	std::vector<SQInteger> caps;
	const SQChar *lastText = nullptr;
	// Run-time buffers, kept between runs so that repeated searches do not allocate.
	std::vector<int> clistPc, nlistPc;
	std::vector<SQInteger> clistCaps, nlistCaps, work;
	std::vector<uint32_t> mark;
	uint32_t generation = 0;
	struct Frame {
		int pc;        // >= 0: visit pc; < 0: restore work[slot] = old
		int slot;
		SQInteger old;
	};
	std::vector<Frame> stack;
};

namespace {

struct Runner {
	SQRex &rx;
	const unsigned char *text;
	SQInteger len;
	SQInteger start;
	size_t ncap;
	int64_t steps = 0;

	bool atWordBoundary(SQInteger sp) const {
		const bool before = sp > 0 && isWordChar(text[sp - 1]);
		const bool after = sp < len && isWordChar(text[sp]);
		return before != after;
	}

	// Adds the thread at pc (with the captures in rx.work) and everything reachable from it without
	// consuming a character to the list, in priority order.
	void addThread(std::vector<int> &pcs, std::vector<SQInteger> &caps, int pc0, SQInteger sp) {
		auto &stack = rx.stack;
		stack.clear();
		stack.push_back({pc0, 0, 0});
		while (!stack.empty()) {
			const SQRex::Frame f = stack.back();
			stack.pop_back();
			if (f.pc < 0) {
				rx.work[f.slot] = f.old;
				continue;
			}
			++steps;
			const int pc = f.pc;
			if (rx.mark[pc] == rx.generation) continue;
			rx.mark[pc] = rx.generation;
			const Inst &in = rx.prog[pc];
			switch (in.op) {
			case Op::Jmp: stack.push_back({in.x, 0, 0}); break;
			case Op::Split:
				stack.push_back({in.y, 0, 0});
				stack.push_back({in.x, 0, 0});
				break;
			case Op::Save:
				stack.push_back({-1, in.x, rx.work[in.x]});
				rx.work[in.x] = sp;
				stack.push_back({pc + 1, 0, 0});
				break;
			case Op::Bol:
				if (sp == start) stack.push_back({pc + 1, 0, 0});
				break;
			case Op::Eol:
				if (sp == len) stack.push_back({pc + 1, 0, 0});
				break;
			case Op::WordB:
				if (atWordBoundary(sp)) stack.push_back({pc + 1, 0, 0});
				break;
			case Op::NotWordB:
				if (!atWordBoundary(sp)) stack.push_back({pc + 1, 0, 0});
				break;
			default:
				steps += static_cast<int64_t>(rx.work.size() / 8); // the capture copy
				pcs.push_back(pc);
				caps.insert(caps.end(), rx.work.begin(), rx.work.end());
				break;
			}
		}
	}

	RexResult run(bool whole) {
		const size_t nprog = rx.prog.size();
		rx.mark.assign(nprog, 0);
		rx.generation = 0;
		rx.clistPc.clear();
		rx.clistCaps.clear();
		rx.nlistPc.clear();
		rx.nlistCaps.clear();
		rx.work.assign(ncap, -1);
		bool matched = false;
		for (SQInteger sp = start;; ++sp) {
			// The list for sp was built with marks of this generation; a new start thread joins it
			// with the lowest priority, so earlier starts win (leftmost match).
			if (!matched && (sp == start || !whole)) {
				if (sp == start) ++rx.generation;
				std::fill(rx.work.begin(), rx.work.end(), -1);
				addThread(rx.clistPc, rx.clistCaps, 0, sp);
			}
			++rx.generation; // marks for the list of sp + 1
			if (rx.clistPc.empty()) {
				if (matched || whole || sp >= len) break;
				continue; // no live thread: the next start position gets a fresh list
			}
			const int c = sp < len ? text[sp] : -1;
			for (size_t t = 0; t < rx.clistPc.size(); ++t) {
				if (++steps > kStepBudget) return RexResult::TooComplex;
				const Inst &in = rx.prog[rx.clistPc[t]];
				bool advance = false;
				switch (in.op) {
				case Op::Char: advance = c == in.x; break;
				case Op::Any: advance = c >= 0; break;
				case Op::Class: advance = c >= 0 && rx.sets[in.x].has(static_cast<unsigned>(c)); break;
				case Op::Match:
					if (whole && sp != len) break;
					matched = true;
					rx.caps.assign(rx.clistCaps.begin() + static_cast<std::ptrdiff_t>(t * ncap),
					               rx.clistCaps.begin() + static_cast<std::ptrdiff_t>((t + 1) * ncap));
					t = rx.clistPc.size(); // threads of lower priority are cut off
					continue;
				default: break;
				}
				if (advance) {
					std::copy(rx.clistCaps.begin() + static_cast<std::ptrdiff_t>(t * ncap),
					          rx.clistCaps.begin() + static_cast<std::ptrdiff_t>((t + 1) * ncap), rx.work.begin());
					addThread(rx.nlistPc, rx.nlistCaps, rx.clistPc[t] + 1, sp + 1);
				}
			}
			if (steps > kStepBudget) return RexResult::TooComplex;
			std::swap(rx.clistPc, rx.nlistPc);
			std::swap(rx.clistCaps, rx.nlistCaps);
			rx.nlistPc.clear();
			rx.nlistCaps.clear();
			if (sp >= len) break;
		}
		return matched ? RexResult::Match : RexResult::NoMatch;
	}
};

} // namespace

RexResult sqstdRexRun(SQRex *exp, const SQChar *text, SQInteger len, SQInteger start, bool whole) {
	if (!exp || !text || start < 0 || start > len) return RexResult::NoMatch;
	Runner r{*exp, reinterpret_cast<const unsigned char *>(text), len, start, static_cast<size_t>(exp->nsub) * 2};
	const RexResult res = r.run(whole);
	if (res == RexResult::Match) exp->lastText = text;
	else exp->lastText = nullptr;
	return res;
}

extern "C" SQRex *sqstd_rex_compile(const SQChar *pattern, const SQChar **error) {
	if (!pattern) {
		if (error) *error = "null pattern";
		return nullptr;
	}
	Parser ps;
	ps.p = pattern;
	int root = ps.parseAlt(0);
	if (root >= 0 && *ps.p == ')') root = ps.fail("unexpected ')'");
	if (root < 0 || ps.error) {
		if (error) *error = ps.error ? ps.error : "invalid regular expression";
		return nullptr;
	}
	Compiler cc(ps.nodes);
	cc.emit(Op::Save, 0);
	cc.gen(root);
	cc.emit(Op::Save, 1);
	cc.emit(Op::Match);
	if (cc.tooBig) {
		if (error) *error = "regular expression too big";
		return nullptr;
	}
	SQRex *rx = new SQRex;
	rx->prog = std::move(cc.prog);
	rx->sets = std::move(ps.sets);
	rx->nsub = ps.ncaptures;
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
	if (sqstdRexRun(exp, text_begin, text_end - text_begin, 0, false) != RexResult::Match) return SQFalse;
	if (out_begin) *out_begin = text_begin + exp->caps[0];
	if (out_end) *out_end = text_begin + exp->caps[1];
	return SQTrue;
}

extern "C" SQBool sqstd_rex_search(SQRex *exp, const SQChar *text, const SQChar **out_begin, const SQChar **out_end) {
	if (!text) return SQFalse;
	return sqstd_rex_searchrange(exp, text, text + std::strlen(text), out_begin, out_end);
}

extern "C" SQInteger sqstd_rex_getsubexpcount(SQRex *exp) { return exp ? exp->nsub : 0; }

extern "C" SQBool sqstd_rex_getsubexp(SQRex *exp, SQInteger n, SQRexMatch *subexp) {
	if (!exp || !subexp || n < 0 || n >= exp->nsub || !exp->lastText) return SQFalse;
	const SQInteger b = exp->caps[2 * n], e = exp->caps[2 * n + 1];
	if (b < 0 || e < b) {
		subexp->begin = nullptr;
		subexp->len = 0;
	} else {
		subexp->begin = exp->lastText + b;
		subexp->len = e - b;
	}
	return SQTrue;
}
