// Tokenizer for Squirrel source text.
#pragma once
#include "sqvm.h"
#include <string>

// Values start at 258, above every byte value, so single-character tokens, returned as their own
// character code, never collide with these.
enum SQToken {
	TK_IDENTIFIER = 258, TK_STRING_LITERAL, TK_INTEGER, TK_FLOAT, TK_BASE, TK_DELETE, TK_EQ, TK_NE, TK_LE, TK_GE,
	TK_SWITCH, TK_AND, TK_OR, TK_IF, TK_ELSE, TK_WHILE, TK_BREAK, TK_FOR, TK_DO, TK_NULL, TK_FOREACH, TK_IN,
	TK_NEWSLOT, TK_LOCAL, TK_CLONE, TK_FUNCTION, TK_RETURN, TK_TYPEOF, TK_PLUSEQ, TK_MINUSEQ, TK_CONTINUE,
	TK_YIELD, TK_TRY, TK_CATCH, TK_THROW, TK_SHIFTL, TK_SHIFTR, TK_RESUME, TK_DOUBLE_COLON, TK_CASE, TK_DEFAULT,
	TK_THIS, TK_PLUSPLUS, TK_MINUSMINUS, TK_3WAYSCMP, TK_USHIFTR, TK_CLASS, TK_EXTENDS, TK_CONSTRUCTOR,
	TK_INSTANCEOF, TK_VARPARAMS, TK_TRUE, TK_FALSE, TK_MULEQ, TK_DIVEQ, TK_MODEQ, TK_ATTR_OPEN, TK_ATTR_CLOSE,
	TK_STATIC, TK_ENUM, TK_CONST
};

struct SQCompileError {
	std::string desc;
};

struct SQLexer {
	SQLEXREADFUNC _readf = nullptr;
	SQUserPointer _up = nullptr;
	// Current input character, which is 0 once the input has ended.
	SQInteger _currdata = 0;
	SQInteger _currentline = 1, _currentcolumn = 0;
	// _prevtoken == '\n' means a line break came before _curtoken.
	SQInteger _prevtoken = -1, _curtoken = -1;
	SQInteger _lasttokenline = 1;
	SQInteger _tokenline = 1;  // line on which the current token ends
	bool _reached_eof = false;
	// Text buffer shared by identifiers, strings and numbers; _svalue points into it.
	std::string _longstr;
	const SQChar *_svalue = "";
	// Value of the last TK_INTEGER, from a number or a single-quoted character. _fvalue holds the
	// last TK_FLOAT.
	SQInteger _nvalue = 0;
	SQFloat _fvalue = 0;

	void Init(SQLEXREADFUNC rg, SQUserPointer up);
	SQInteger Lex();
	[[noreturn]] void Error(const char *fmt, ...);
	static const char *Tok2Str(SQInteger tok);

private:
	void Next();
	SQInteger ReadString(SQInteger ndelim, bool verbatim);
	SQInteger ReadNumber();
	SQInteger ReadID();
	void LexBlockComment();
	void LexLineComment();
};
