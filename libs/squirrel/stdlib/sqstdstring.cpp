// String library: format, strip, lstrip, rstrip, split and the regexp class.
#include "sqstdstring.h"

#include "sqstdrex_internal.h"
#include "sqstdstream_internal.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Width and precision are limited to two digits, which bounds the text of one conversion.
constexpr int kMaxFormatDigits = 2;
// Largest directive: '%', up to 8 flags, 2 width digits, '.', 2 precision digits, "ll", the
// conversion and NUL make 18 bytes, within 32.
constexpr size_t kMaxDirective = 32;           // "%" flags width "." precision "ll" conversion
// Both the room reserved before each snprintf and the limit passed to it for numeric conversions.
constexpr SQInteger kConversionRoom = 400; // enough for any conversion of a number with these limits

// Grows only when needed, to the larger of double the capacity and needed: capacity 410 with 420
// needed gives 820. Returns -1 when the scratch pad cannot be obtained, and callers throw "out of
// memory"; dest may change, so callers keep writing through the updated pointer.
SQInteger growScratch(HSQUIRRELVM v, SQChar *&dest, SQInteger &capacity, SQInteger needed) {
	if (needed <= capacity) return 0;
	SQInteger cap = capacity * 2;
	if (cap < needed) cap = needed;
	dest = sq_getscratchpad(v, cap);
	if (!dest) return -1;
	capacity = cap;
	return 0;
}

} // namespace

extern "C" SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger *outlen, SQChar **output) {
	const SQChar *format = nullptr;
	if (SQ_FAILED(sq_getstring(v, nformatstringidx, &format))) return SQ_ERROR;
	const SQInteger formatLen = sq_getsize(v, nformatstringidx);
	// The first estimate is the format text plus one conversion's room; literal text is then
	// copied byte by byte, growing as needed.
	SQInteger capacity = formatLen + kConversionRoom;
	SQChar *dest = sq_getscratchpad(v, capacity);
	SQInteger n = 0;
	// The arguments follow the format string on the stack, one per conversion.
	SQInteger nparam = nformatstringidx + 1;
	const SQInteger top = sq_gettop(v);
	SQInteger i = 0;
	while (i < formatLen) {
		if (format[i] != '%') {
			if (growScratch(v, dest, capacity, n + 1) < 0) return sq_throwerror(v, "out of memory");
			dest[n++] = format[i++];
			continue;
		}
		// "%%" emits one '%' and consumes no parameter.
		if (i + 1 < formatLen && format[i + 1] == '%') {
			if (growScratch(v, dest, capacity, n + 1) < 0) return sq_throwerror(v, "out of memory");
			dest[n++] = '%';
			i += 2;
			continue;
		}
		// Copy the conversion directive: flags, width, precision.
		char directive[kMaxDirective];
		size_t s = 0;
		directive[s++] = format[i++];
		// A NUL inside the format is no flag (strchr would find the terminator).
		while (i < formatLen && format[i] && std::strchr("-+ #0", format[i]) && s < 8) directive[s++] = format[i++];
		// Counts the digits so that "%123d" throws instead of overrunning directive.
		int digits = 0;
		while (i < formatLen && std::isdigit(static_cast<unsigned char>(format[i]))) {
			if (++digits > kMaxFormatDigits) return sq_throwerror(v, "width format too long");
			directive[s++] = format[i++];
		}
		if (i < formatLen && format[i] == '.') {
			directive[s++] = format[i++];
			digits = 0;
			while (i < formatLen && std::isdigit(static_cast<unsigned char>(format[i]))) {
				if (++digits > kMaxFormatDigits) return sq_throwerror(v, "precision format too long");
				directive[s++] = format[i++];
			}
		}
		// A format that ends before its conversion letter, such as a trailing "%5", is an error.
		if (i >= formatLen) return sq_throwerror(v, "invalid format");
		const char conv = format[i++];
		// Each conversion consumes the next stack argument in turn.
		if (nparam > top) return sq_throwerror(v, "not enough paramters for the given format string");  // the usual words, misspelling included
		SQInteger written = 0;
		switch (conv) {
		case 'd':
		case 'i':
		case 'o':
		case 'u':
		case 'x':
		case 'X':
		case 'c': {
			SQInteger value = 0;
			if (SQ_FAILED(sq_getinteger(v, nparam, &value)))
				return sq_throwerror(v, "integer expected for the specified format");
			// Every integer conversion except 'c' gets the "ll" modifier, so "%5d" becomes
			// "%5lld"; 'c' passes its value as an int.
			if (conv != 'c') {
				directive[s++] = 'l';
				directive[s++] = 'l';
			}
			directive[s++] = conv;
			directive[s] = 0;
			// Guarantees kConversionRoom bytes at dest + n, matching the limit handed to snprintf.
			if (growScratch(v, dest, capacity, n + kConversionRoom) < 0) return sq_throwerror(v, "out of memory");
			if (conv == 'c') written = std::snprintf(dest + n, kConversionRoom, directive, static_cast<int>(value));
			else written = std::snprintf(dest + n, kConversionRoom, directive, value);
			break;
		}
		case 'f':
		case 'g':
		case 'G':
		case 'e':
		case 'E': {
			SQFloat value = 0;
			if (SQ_FAILED(sq_getfloat(v, nparam, &value)))
				return sq_throwerror(v, "float expected for the specified format");
			directive[s++] = conv;
			directive[s] = 0;
			if (growScratch(v, dest, capacity, n + kConversionRoom) < 0) return sq_throwerror(v, "out of memory");
			written = std::snprintf(dest + n, kConversionRoom, directive, static_cast<double>(value));
			if (written >= kConversionRoom) written = kConversionRoom - 1; // %f of a huge float: keep what fits
			break;
		}
		case 's': {
			if (sq_gettype(v, nparam) != OT_STRING)
				return sq_throwerror(v, "string expected for the specified format");
			const SQChar *str = nullptr;
			sq_getstring(v, nparam, &str);
			directive[s++] = 's';
			directive[s] = 0;
			// A string needs its own length plus room for width padding.
			const SQInteger room = sq_getsize(v, nparam) + kConversionRoom;
			if (growScratch(v, dest, capacity, n + room) < 0) return sq_throwerror(v, "out of memory");
			// %s copies str only up to its first NUL byte.
			written = std::snprintf(dest + n, static_cast<size_t>(room), directive, str);
			break;
		}
		default: return sq_throwerror(v, "invalid format");
		}
		// snprintf returns a negative count on an encoding or format error.
		if (written < 0) return sq_throwerror(v, "invalid format");
		n += written;
		++nparam;
	}
	*outlen = n;
	*output = dest;
	return SQ_OK;
}

namespace {

SQInteger string_format(HSQUIRRELVM v) {
	SQChar *dest = nullptr;
	SQInteger length = 0;
	// Index 2 holds the format string, since index 1 is the environment the function is called on.
	if (SQ_FAILED(sqstd_format(v, 2, &length, &dest))) return SQ_ERROR;
	// The length is passed explicitly, so NUL bytes copied from literal format text are kept.
	sq_pushstring(v, dest, length);
	return 1;
}

bool isSpace(SQChar c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Pushes the argument string with leading and/or trailing white space removed.
SQInteger stripImpl(HSQUIRRELVM v, bool left, bool right) {
	const SQChar *str = nullptr;
	sq_getstring(v, 2, &str);
	// end is the string's stored size rather than strlen, so embedded NULs are neither whitespace
	// nor terminators.
	SQInteger begin = 0, end = sq_getsize(v, 2);
	// "  ab " gives begin 2 and end 4, so "ab"; an all-space string moves begin to end and yields
	// an empty string.
	if (left)
		while (begin < end && isSpace(str[begin])) ++begin;
	if (right)
		while (end > begin && isSpace(str[end - 1])) --end;
	sq_pushstring(v, str + begin, end - begin);
	return 1;
}

SQInteger string_strip(HSQUIRRELVM v) { return stripImpl(v, true, true); }
SQInteger string_lstrip(HSQUIRRELVM v) { return stripImpl(v, true, false); }
SQInteger string_rstrip(HSQUIRRELVM v) { return stripImpl(v, false, true); }

// split(str, separators): every character of separators separates; empty tokens are dropped.
SQInteger string_split(HSQUIRRELVM v) {
	const SQChar *str = nullptr, *seps = nullptr;
	sq_getstring(v, 2, &str);
	sq_getstring(v, 3, &seps);
	const SQInteger len = sq_getsize(v, 2), nseps = sq_getsize(v, 3);
	if (nseps == 0) return sq_throwerror(v, "empty separators string");
	// Indexed by the unsigned byte value, so any of the 256 byte values can be a separator.
	bool isSep[256] = {};
	for (SQInteger i = 0; i < nseps; ++i) isSep[static_cast<unsigned char>(seps[i])] = true;
	sq_newarray(v, 0);
	SQInteger start = 0;
	// The pass at i == len acts as a final separator that flushes the last token: "a,,b," split on
	// "," gives ["a", "b"].
	for (SQInteger i = 0; i <= len; ++i) {
		if (i < len && !isSep[static_cast<unsigned char>(str[i])]) continue;
		if (i > start) {
			sq_pushstring(v, str + start, i - start);
			sq_arrayappend(v, -2);
		}
		start = i + 1;
	}
	return 1;
}

// ---- regexp class ----

// The address of this object tags the regexp class and its instances.
const int kRexTypeTag = 0;
SQUserPointer rexTag() { return const_cast<int *>(&kRexTypeTag); }

// Installed as the release hook, so the compiled pattern is freed when the instance is released.
SQInteger rexRelease(SQUserPointer p, SQInteger) {
	sqstd_rex_free(static_cast<SQRex *>(p));
	return 1;
}

SQRex *thisRex(HSQUIRRELVM v) {
	SQUserPointer p = nullptr;
	// The tag check refuses any object that is not a regexp instance.
	if (SQ_FAILED(sq_getinstanceup(v, 1, &p, rexTag()))) return nullptr;
	return static_cast<SQRex *>(p);
}

SQInteger rex_constructor(HSQUIRRELVM v) {
	// The pattern is read as a C string: it ends at its first NUL, as it always has for scripts.
	const SQChar *pattern = nullptr;
	sq_getstring(v, 2, &pattern);
	const SQChar *error = nullptr;
	SQRex *rex = sqstd_rex_compile(pattern, &error);
	// The compiler's error text becomes the thrown message.
	if (!rex) return sq_throwerror(v, error);
	// Replace a previous pattern if the constructor is called twice on one instance.
	if (SQRex *old = thisRex(v)) sqstd_rex_free(old);
	// Fails when `this` is not an instance; the fresh pattern is freed so it does not leak.
	if (SQ_FAILED(sq_setinstanceup(v, 1, rex))) {
		sqstd_rex_free(rex);
		return sq_throwerror(v, "regexp constructor called on a foreign object");
	}
	sq_setreleasehook(v, 1, rexRelease);
	return 0;
}

// Reads `this`, the text and the optional start offset at index 3. The searched range runs from start to
// the first NUL after it (texts are read as C strings). A start outside the text finds nothing (`past`).
SQInteger rexArgs(HSQUIRRELVM v, SQRex *&rex, const SQChar *&text, SQInteger &len, SQInteger &start, bool &past) {
	rex = thisRex(v);
	if (!rex) return sq_throwerror(v, "invalid regexp instance");
	sq_getstring(v, 2, &text);
	const SQInteger size = sq_getsize(v, 2);
	start = 0;
	if (sq_gettop(v) >= 3) sq_getinteger(v, 3, &start);
	past = start < 0 || start > size;
	// For text "ab\0cd" (size 5) and start 1, len is 1 + strnlen("b\0cd", 4) = 2; start 5 gives
	// len 5, and start 6 sets past.
	len = past ? size : start + static_cast<SQInteger>(strnlen(text + start, static_cast<size_t>(size - start)));
	return 0;
}

SQInteger runError(HSQUIRRELVM v) { return sq_throwerror(v, "the regular expression needs too many steps on this text"); }

void pushRange(HSQUIRRELVM v, SQInteger begin, SQInteger end) {
	sq_newtable(v);
	sq_pushstring(v, "begin", -1);
	sq_pushinteger(v, begin);
	sq_newslot(v, -3, SQFalse);
	sq_pushstring(v, "end", -1);
	sq_pushinteger(v, end);
	sq_newslot(v, -3, SQFalse);
}

SQInteger rex_match(HSQUIRRELVM v) {
	SQRex *rex = nullptr;
	const SQChar *text = nullptr;
	SQInteger len = 0, start = 0;
	bool past = false;
	if (SQ_FAILED(rexArgs(v, rex, text, len, start, past))) return SQ_ERROR;
	// match ignores start and tests the range from 0 to len as a whole.
	const RexResult r = sqstdRexRun(rex, text, len, 0, true);
	if (r == RexResult::TooComplex) return runError(v);
	sq_pushbool(v, r == RexResult::Match);
	return 1;
}

SQInteger rex_search(HSQUIRRELVM v) {
	SQRex *rex = nullptr;
	const SQChar *text = nullptr;
	SQInteger len = 0, start = 0, b = 0, e = 0;
	bool past = false;
	if (SQ_FAILED(rexArgs(v, rex, text, len, start, past))) return SQ_ERROR;
	// A start outside the text returns null without running the pattern.
	if (past) return 0;
	const RexResult r = sqstdRexRun(rex, text, len, start, false, &b, &e);
	if (r == RexResult::TooComplex) return runError(v);
	if (r == RexResult::NoMatch) return 0;
	pushRange(v, b, e);
	return 1;
}

// Every subexpression as {begin, end}; one that took no part or matched nothing reads {0, 0}.
SQInteger rex_capture(HSQUIRRELVM v) {
	SQRex *rex = nullptr;
	const SQChar *text = nullptr;
	SQInteger len = 0, start = 0;
	bool past = false;
	if (SQ_FAILED(rexArgs(v, rex, text, len, start, past))) return SQ_ERROR;
	if (past) return 0;
	const RexResult r = sqstdRexRun(rex, text, len, start, false);
	if (r == RexResult::TooComplex) return runError(v);
	if (r == RexResult::NoMatch) return 0;
	const SQInteger n = sqstd_rex_getsubexpcount(rex);
	sq_newarray(v, 0);
	for (SQInteger i = 0; i < n; ++i) {
		SQRexMatch m;
		// Offsets are made relative to the start of text, so a subexpression at byte 3 of length 2
		// reads {begin = 3, end = 5}.
		if (sqstd_rex_getsubexp(rex, i, &m) && m.begin && m.len > 0) pushRange(v, m.begin - text, m.begin - text + m.len);
		else pushRange(v, 0, 0);
		sq_arrayappend(v, -2);
	}
	return 1;
}

SQInteger rex_subexpcount(HSQUIRRELVM v) {
	SQRex *rex = thisRex(v);
	if (!rex) return sq_throwerror(v, "invalid regexp instance");
	sq_pushinteger(v, sqstd_rex_getsubexpcount(rex));
	return 1;
}

SQInteger rex_typeof(HSQUIRRELVM v) {
	sq_pushstring(v, "regexp", -1);
	return 1;
}

// The constructor's mask ".s" requires a pattern string; search and capture take an optional start
// offset.
const SQStdFunc kRexMembers[] = {
	{"constructor", rex_constructor, 2, ".s"},
	{"search", rex_search, -2, "xsn"},
	{"match", rex_match, 2, "xs"},
	{"capture", rex_capture, -2, "xsn"},
	{"subexpcount", rex_subexpcount, 1, "x"},
	{"_typeof", rex_typeof, 1, "x"},
};

const SQStdFunc kStringFuncs[] = {
	{"format", string_format, -2, ".s"},
	{"strip", string_strip, 2, ".s"},
	{"lstrip", string_lstrip, 2, ".s"},
	{"rstrip", string_rstrip, 2, ".s"},
	{"split", string_split, 3, ".ss"},
};

} // namespace

// Expects the target table on top; the regexp class is built above it, bound under "regexp", and
// on failure the name and class are popped so the table is left on top.
extern "C" SQRESULT sqstd_register_stringlib(HSQUIRRELVM v) {
	sq_pushstring(v, "regexp", -1);
	if (SQ_FAILED(sq_newclass(v, SQFalse))) {
		sq_pop(v, 1);
		return SQ_ERROR;
	}
	sq_settypetag(v, -1, rexTag());
	for (const SQStdFunc &f : kRexMembers) {
		if (SQ_FAILED(sqstdAddFunc(v, f))) {
			sq_pop(v, 2);
			return SQ_ERROR;
		}
	}
	if (SQ_FAILED(sq_newslot(v, -3, SQFalse))) {
		sq_pop(v, 2);
		return SQ_ERROR;
	}
	// The string functions go into the same table.
	for (const SQStdFunc &f : kStringFuncs)
		if (SQ_FAILED(sqstdAddFunc(v, f))) return SQ_ERROR;
	return SQ_OK;
}
