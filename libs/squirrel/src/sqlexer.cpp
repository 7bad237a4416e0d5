// Tokenizer: turns characters into tokens and tracks line and column for error messages.
#include "sqlexer.h"
#include <cctype>
#include <cstdarg>
#include <cstdio>

struct KeywordEntry {
	const char *name;
	SQInteger tok;
};
// Keyword spellings and their tokens. ReadID scans this table to tell keywords from identifiers,
// and Tok2Str scans it for names, so a new keyword needs an entry here as well as in SQToken.
static const KeywordEntry kKeywords[] = {
	{"while", TK_WHILE}, {"do", TK_DO}, {"if", TK_IF}, {"else", TK_ELSE}, {"break", TK_BREAK},
	{"continue", TK_CONTINUE}, {"return", TK_RETURN}, {"null", TK_NULL}, {"function", TK_FUNCTION},
	{"local", TK_LOCAL}, {"for", TK_FOR}, {"foreach", TK_FOREACH}, {"in", TK_IN}, {"typeof", TK_TYPEOF},
	{"base", TK_BASE}, {"delete", TK_DELETE}, {"try", TK_TRY}, {"catch", TK_CATCH}, {"throw", TK_THROW},
	{"clone", TK_CLONE}, {"yield", TK_YIELD}, {"resume", TK_RESUME}, {"switch", TK_SWITCH}, {"case", TK_CASE},
	{"default", TK_DEFAULT}, {"this", TK_THIS}, {"class", TK_CLASS}, {"extends", TK_EXTENDS},
	{"constructor", TK_CONSTRUCTOR}, {"instanceof", TK_INSTANCEOF}, {"true", TK_TRUE}, {"false", TK_FALSE},
	{"static", TK_STATIC}, {"enum", TK_ENUM}, {"const", TK_CONST},
};

// Must run before Lex. It resets the line and token state and reads the first character, because
// every lexing routine inspects the current character before it consumes it.
void SQLexer::Init(SQLEXREADFUNC rg, SQUserPointer up) {
	_readf = rg;
	_up = up;
	_currentline = 1;
	_currentcolumn = 0;
	_prevtoken = -1;
	_reached_eof = false;
	Next();
	// A UTF-8 byte-order mark at the start of the text is not part of the script.
	if (_currdata == 0xEF) {
		Next();
		if (_currdata != 0xBB) Error("Invalid character");
		Next();
		if (_currdata != 0xBF) Error("Invalid character");
		Next();
	}
}

// Formats into a fixed 256-byte buffer, cutting longer messages, and throws SQCompileError. Since
// it never returns, callers put it in switch cases without a break, and the following case is
// never reached.
void SQLexer::Error(const char *fmt, ...) {
	char buf[256];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	throw SQCompileError{buf};
}

// Reads one byte from the reader into _currdata. A 0 from the reader ends the input: the reader is
// not called again and every later call yields 0, so a zero byte in the source also ends it.
// Values above 0xFF are rejected.
void SQLexer::Next() {
	if (_reached_eof) {
		_currdata = 0;
		return;
	}
	SQInteger t = _readf(_up);
	if (t > 0xFF) Error("Invalid character");
	if (t != 0) {
		_currdata = t;
		return;
	}
	_currdata = 0;
	_reached_eof = true;
}

// NEXT advances and counts a column, and callers reset the column to 1 after a newline.
// RETURN_TOKEN records the token and the line it ends on, and shifts the old token into
// _prevtoken.
#define NEXT() do { Next(); _currentcolumn++; } while (0)
#define CUR_CHAR (_currdata)
#define RETURN_TOKEN(t) do { _prevtoken = _curtoken; _curtoken = t; _tokenline = _currentline; return t; } while (0)

// Gives the spelling of keywords and multi-character tokens for messages. Single-character tokens,
// the end token 0 and unknown values yield nullptr, which callers must handle.
const char *SQLexer::Tok2Str(SQInteger tok) {
	for (auto &k : kKeywords)
		if (k.tok == tok) return k.name;
	switch (tok) {
	case TK_IDENTIFIER: return "IDENTIFIER";
	case TK_STRING_LITERAL: return "STRING_LITERAL";
	case TK_INTEGER: return "INTEGER";
	case TK_FLOAT: return "FLOAT";
	case TK_EQ: return "==";
	case TK_NE: return "!=";
	case TK_LE: return "<=";
	case TK_GE: return ">=";
	case TK_AND: return "&&";
	case TK_OR: return "||";
	case TK_NEWSLOT: return "<-";
	case TK_PLUSEQ: return "+=";
	case TK_MINUSEQ: return "-=";
	case TK_MULEQ: return "*=";
	case TK_DIVEQ: return "/=";
	case TK_MODEQ: return "%=";
	case TK_SHIFTL: return "<<";
	case TK_SHIFTR: return ">>";
	case TK_USHIFTR: return ">>>";
	case TK_DOUBLE_COLON: return "::";
	case TK_PLUSPLUS: return "++";
	case TK_MINUSMINUS: return "--";
	case TK_3WAYSCMP: return "<=>";
	case TK_VARPARAMS: return "...";
	case TK_ATTR_OPEN: return "</";
	case TK_ATTR_CLOSE: return "/>";
	}
	return nullptr;
}

void SQLexer::LexBlockComment() {
	for (;;) {
		switch (CUR_CHAR) {
		case '*':
			NEXT();
			if (CUR_CHAR == '/') {
				NEXT();
				return;
			}
			continue;
		case '\n':
			_currentline++;
			NEXT();
			_currentcolumn = 1;
			continue;
		case 0: Error("missing \"*/\" in comment");
		default: NEXT();
		}
	}
}

// Stops before the newline without consuming it, so Lex's newline case still counts the line.
void SQLexer::LexLineComment() {
	while (CUR_CHAR != '\n' && CUR_CHAR != 0) NEXT();
}

// Skips whitespace and comments and returns one token. That is a character code for
// single-character tokens, an SQToken value, or 0 at end of input, and 0 repeats on later calls.
// _lasttokenline keeps the line where the previous token ended, before the skipped gap.
SQInteger SQLexer::Lex() {
	_lasttokenline = _currentline;
	while (CUR_CHAR != 0) {
		switch (CUR_CHAR) {
		case '\t': case '\r': case ' ': case '\f': case '\v': NEXT(); continue;
		// A newline is not returned, but it is put in _curtoken, so the next RETURN_TOKEN moves it
		// into _prevtoken. After Lex, _prevtoken == '\n' tells the parser that a line break came
		// before the current token.
		case '\n':
			_currentline++;
			_prevtoken = _curtoken;
			_curtoken = '\n';
			NEXT();
			_currentcolumn = 1;
			continue;
		case '#': LexLineComment(); continue;
		case '/':
			NEXT();
			switch (CUR_CHAR) {
			case '*': NEXT(); LexBlockComment(); continue;
			case '/': LexLineComment(); continue;
			case '=': NEXT(); RETURN_TOKEN(TK_DIVEQ);
			case '>': NEXT(); RETURN_TOKEN(TK_ATTR_CLOSE);
			default: RETURN_TOKEN('/');
			}
		case '=':
			NEXT();
			if (CUR_CHAR != '=') RETURN_TOKEN('=');
			NEXT();
			RETURN_TOKEN(TK_EQ);
		// The longest match wins. "<=>" is tried before "<=", so "a<=>b" gives TK_3WAYSCMP rather
		// than TK_LE followed by '>'.
		case '<':
			NEXT();
			switch (CUR_CHAR) {
			case '=':
				NEXT();
				if (CUR_CHAR == '>') { NEXT(); RETURN_TOKEN(TK_3WAYSCMP); }
				RETURN_TOKEN(TK_LE);
			case '-': NEXT(); RETURN_TOKEN(TK_NEWSLOT);
			case '<': NEXT(); RETURN_TOKEN(TK_SHIFTL);
			case '/': NEXT(); RETURN_TOKEN(TK_ATTR_OPEN);
			}
			RETURN_TOKEN('<');
		case '>':
			NEXT();
			if (CUR_CHAR == '=') { NEXT(); RETURN_TOKEN(TK_GE); }
			if (CUR_CHAR == '>') {
				NEXT();
				if (CUR_CHAR == '>') { NEXT(); RETURN_TOKEN(TK_USHIFTR); }
				RETURN_TOKEN(TK_SHIFTR);
			}
			RETURN_TOKEN('>');
		case '!':
			NEXT();
			if (CUR_CHAR != '=') RETURN_TOKEN('!');
			NEXT();
			RETURN_TOKEN(TK_NE);
		// '@' directly followed by a double quote starts a verbatim string, and ReadString is
		// entered with that quote as the current character.
		case '@': {
			NEXT();
			if (CUR_CHAR != '"') RETURN_TOKEN('@');
			SQInteger t = ReadString('"', true);
			RETURN_TOKEN(t);
		}
		case '"':
		case '\'': {
			SQInteger t = ReadString(CUR_CHAR, false);
			RETURN_TOKEN(t);
		}
		case '{': case '}': case '(': case ')': case '[': case ']': case ';': case ',': case '?': case '^': case '~': {
			SQInteger ret = CUR_CHAR;
			NEXT();
			RETURN_TOKEN(ret);
		}
		// One dot is member access and three are TK_VARPARAMS, while exactly two is an error. A
		// number cannot begin with a dot, so ".5" lexes as '.' followed by 5.
		case '.':
			NEXT();
			if (CUR_CHAR != '.') RETURN_TOKEN('.');
			NEXT();
			if (CUR_CHAR != '.') Error("invalid token '..'");
			NEXT();
			RETURN_TOKEN(TK_VARPARAMS);
		case '&':
			NEXT();
			if (CUR_CHAR != '&') RETURN_TOKEN('&');
			NEXT();
			RETURN_TOKEN(TK_AND);
		case '|':
			NEXT();
			if (CUR_CHAR != '|') RETURN_TOKEN('|');
			NEXT();
			RETURN_TOKEN(TK_OR);
		case ':':
			NEXT();
			if (CUR_CHAR != ':') RETURN_TOKEN(':');
			NEXT();
			RETURN_TOKEN(TK_DOUBLE_COLON);
		case '*':
			NEXT();
			if (CUR_CHAR == '=') { NEXT(); RETURN_TOKEN(TK_MULEQ); }
			RETURN_TOKEN('*');
		case '%':
			NEXT();
			if (CUR_CHAR == '=') { NEXT(); RETURN_TOKEN(TK_MODEQ); }
			RETURN_TOKEN('%');
		case '-':
			NEXT();
			if (CUR_CHAR == '=') { NEXT(); RETURN_TOKEN(TK_MINUSEQ); }
			if (CUR_CHAR == '-') { NEXT(); RETURN_TOKEN(TK_MINUSMINUS); }
			RETURN_TOKEN('-');
		case '+':
			NEXT();
			if (CUR_CHAR == '=') { NEXT(); RETURN_TOKEN(TK_PLUSEQ); }
			if (CUR_CHAR == '+') { NEXT(); RETURN_TOKEN(TK_PLUSPLUS); }
			RETURN_TOKEN('+');
		default:
			if (isdigit((int)CUR_CHAR)) {
				SQInteger ret = ReadNumber();
				RETURN_TOKEN(ret);
			} else if (isalpha((int)CUR_CHAR) || CUR_CHAR == '_') {
				SQInteger t = ReadID();
				RETURN_TOKEN(t);
			} else {
				SQInteger c = CUR_CHAR;
				if (iscntrl((int)c)) Error("unexpected character(control)");
				// any other character ('$', '`', a byte of UTF-8, ...) is a token of its own that no
				// rule accepts, so the parser reports where it stands ("expression expected", ...)
				NEXT();
				RETURN_TOKEN(c);
			}
		}
	}
	RETURN_TOKEN(0);
}

// Collects the longest run of letters, digits and underscores, then compares it with every
// keyword. A non-keyword keeps its text in _longstr, and _svalue points at it.
SQInteger SQLexer::ReadID() {
	_longstr.clear();
	do {
		_longstr.push_back((char)CUR_CHAR);
		NEXT();
	} while (isalnum((int)CUR_CHAR) || CUR_CHAR == '_');
	for (auto &k : kKeywords)
		if (_longstr == k.name) return k.tok;
	// _svalue points into _longstr, which the next identifier, string or number overwrites. The
	// parser must copy the text before it lexes further.
	_svalue = _longstr.c_str();
	return TK_IDENTIFIER;
}

// Entered with the opening delimiter current. Double-quoted text becomes TK_STRING_LITERAL.
// Single-quoted text must reduce to exactly one character after escapes and becomes TK_INTEGER.
// Verbatim strings keep backslashes and newlines as written.
SQInteger SQLexer::ReadString(SQInteger ndelim, bool verbatim) {
	_longstr.clear();
	NEXT();
	if (CUR_CHAR == 0) Error("unfinished string");
	for (;;) {
		while (CUR_CHAR != ndelim) {
			switch (CUR_CHAR) {
			case 0: Error("unfinished string");
			case '\n':
				if (!verbatim) Error("newline in a constant");
				_longstr.push_back('\n');
				NEXT();
				_currentline++;
				break;
			case '\\':
				if (verbatim) {
					_longstr.push_back('\\');
					NEXT();
					break;
				}
				NEXT();
				switch (CUR_CHAR) {
				case 'x': {
					NEXT();
					if (!isxdigit((int)CUR_CHAR)) Error("hexadecimal number expected");
					int v = 0, n = 0;
					// up to four hex digits; the character keeps the low byte ("\x141" is 'A')
					while (isxdigit((int)CUR_CHAR) && n < 4) {
						int c = (int)CUR_CHAR;
						// Example: "\x41" accumulates 4*16+1 = 65.
						v = v * 16 + (isdigit(c) ? c - '0' : (tolower(c) - 'a' + 10));
						n++;
						NEXT();
					}
					_longstr.push_back((char)v);
					break;
				}
				case 't': _longstr.push_back('\t'); NEXT(); break;
				case 'a': _longstr.push_back('\a'); NEXT(); break;
				case 'b': _longstr.push_back('\b'); NEXT(); break;
				case 'n': _longstr.push_back('\n'); NEXT(); break;
				case 'r': _longstr.push_back('\r'); NEXT(); break;
				case 'v': _longstr.push_back('\v'); NEXT(); break;
				case 'f': _longstr.push_back('\f'); NEXT(); break;
				case '0': _longstr.push_back('\0'); NEXT(); break;
				case '\\': _longstr.push_back('\\'); NEXT(); break;
				case '"': _longstr.push_back('"'); NEXT(); break;
				case '\'': _longstr.push_back('\''); NEXT(); break;
				default: Error("unrecognised escaper char");
				}
				break;
			default:
				_longstr.push_back((char)CUR_CHAR);
				NEXT();
			}
		}
		// Consumes the closing delimiter.
		NEXT();
		if (verbatim && CUR_CHAR == '"') {  // "" inside a verbatim string is one quote
			_longstr.push_back('"');
			NEXT();
			continue;
		}
		break;
	}
	if (ndelim == '\'') {
		if (_longstr.empty()) Error("empty constant");
		if (_longstr.size() > 1) Error("constant too long");
		// The cast goes through signed char, so a byte above 0x7F turns negative: '\xFF' gives -1.
		_nvalue = (signed char)_longstr[0];
		return TK_INTEGER;
	}
	_svalue = _longstr.c_str();
	return TK_STRING_LITERAL;
}

// Reads a literal that starts with a digit. "0x1F" is hexadecimal 31, "017" is octal 15, "1.5" and
// "2e-3" are floats parsed by strtod, and anything else is decimal. The value goes to _nvalue or
// _fvalue.
SQInteger SQLexer::ReadNumber() {
	enum { TINT, TFLOAT, THEX, TOCTAL, TSCIENTIFIC };
	int type = TINT;
	_longstr.clear();
	SQInteger firstchar = CUR_CHAR;
	NEXT();
	// 0x.. is hexadecimal, 0 followed by 0-7 octal; "08" is plain decimal
	if (firstchar == '0' && (toupper((int)CUR_CHAR) == 'X' || (CUR_CHAR >= '0' && CUR_CHAR <= '7'))) {
		if (isdigit((int)CUR_CHAR)) {
			type = TOCTAL;
			while (isdigit((int)CUR_CHAR)) {
				// "0789" fails here, because the octal loop takes every digit and rejects 8 and 9.
				if (CUR_CHAR > '7') Error("invalid octal number");
				_longstr.push_back((char)CUR_CHAR);
				NEXT();
			}
		} else {
			NEXT();
			// With a 64-bit SQInteger at most 16 digits are allowed, and "0xFFFFFFFFFFFFFFFF"
			// becomes -1 through the unsigned-to-signed conversion.
			type = THEX;
			while (isxdigit((int)CUR_CHAR)) {
				_longstr.push_back((char)CUR_CHAR);
				NEXT();
			}
			// "0x" alone is 0
			if (_longstr.size() > sizeof(SQInteger) * 2) Error("too many digits for an Hex number");
		}
	} else {
		_longstr.push_back((char)firstchar);
		while (CUR_CHAR == '.' || isdigit((int)CUR_CHAR) || toupper((int)CUR_CHAR) == 'E') {
			// further dots are taken into the token, whose value is its longest leading number ("1.2.3" is 1.2)
			if (CUR_CHAR == '.' && type == TINT) type = TFLOAT;
			// A second exponent, as in "1e5e2", is an error. After 'e', an optional sign and at
			// least one digit are required, so "1e" and "1e+" fail.
			if (toupper((int)CUR_CHAR) == 'E') {
				if (type == TSCIENTIFIC) Error("invalid numeric format");
				type = TSCIENTIFIC;
				_longstr.push_back((char)CUR_CHAR);
				NEXT();
				if (CUR_CHAR == '+' || CUR_CHAR == '-') {
					_longstr.push_back((char)CUR_CHAR);
					NEXT();
				}
				if (!isdigit((int)CUR_CHAR)) Error("exponent expected");
			}
			_longstr.push_back((char)CUR_CHAR);
			NEXT();
		}
	}
	switch (type) {
	case TSCIENTIFIC:
	case TFLOAT: _fvalue = (SQFloat)strtod(_longstr.c_str(), nullptr); return TK_FLOAT;
	case TINT: {
		// Digits are summed in unsigned arithmetic, so a decimal literal beyond the unsigned range
		// wraps instead of raising an error.
		SQUnsignedInteger v = 0;
		for (char c : _longstr) v = v * 10 + (SQUnsignedInteger)(c - '0');
		_nvalue = (SQInteger)v;
		return TK_INTEGER;
	}
	case THEX: {
		SQUnsignedInteger v = 0;
		for (char c : _longstr) v = v * 16 + (SQUnsignedInteger)(isdigit((unsigned char)c) ? c - '0' : tolower((unsigned char)c) - 'a' + 10);
		_nvalue = (SQInteger)v;
		return TK_INTEGER;
	}
	case TOCTAL: {
		SQUnsignedInteger v = 0;
		for (char c : _longstr) v = v * 8 + (SQUnsignedInteger)(c - '0');
		_nvalue = (SQInteger)v;
		return TK_INTEGER;
	}
	}
	return TK_INTEGER;
}
