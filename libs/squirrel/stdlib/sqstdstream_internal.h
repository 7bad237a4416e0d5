// The `stream` base class shared by blob and file: the byte source behind an instance, and the
// registration helpers of the libraries that use it.
#ifndef SQSTDSTREAM_INTERNAL_H
#define SQSTDSTREAM_INTERNAL_H

#include "squirrel.h"

// What a blob or a file instance points at (its instance user pointer).
struct SQStream {
	virtual ~SQStream() = default;
	virtual SQInteger Read(void *buffer, SQInteger size) = 0;
	virtual SQInteger Write(const void *buffer, SQInteger size) = 0;
	virtual bool Flush() = 0;  // true on success
	virtual SQInteger Tell() = 0;
	virtual SQInteger Len() = 0;
	// origin is 'b' (begin), 'c' (current) or 'e' (end); false when the position is refused
	virtual bool Seek(SQInteger offset, int origin) = 0;
	virtual bool IsValid() = 0;
	bool EOS() { return Tell() >= Len(); }
};

// Type tags of the classes (their addresses are unique).
SQUserPointer sqstdStreamTag();
SQUserPointer sqstdBlobTag();

// One native function of a library table or class.
struct SQStdFunc {
	const SQChar *name;
	SQFUNCTION f;
	SQInteger nparams;  // negative: at least -nparams
	const SQChar *typemask;
};

// Adds f as a slot of the table or class on top of the stack.
SQRESULT sqstdAddFunc(HSQUIRRELVM v, const SQStdFunc &f);
// Pushes the stream class, creating it (and its root-table slot "stream") the first time.
SQRESULT sqstdPushStreamClass(HSQUIRRELVM v);
// Creates the class `name` deriving from stream, with the given members and type tag, as a slot of the
// table on top of the stack.
SQRESULT sqstdRegisterStreamClass(HSQUIRRELVM v, const SQChar *name, SQUserPointer tag, const SQStdFunc *members,
                                  int count);
// Creates a blob instance holding a copy of size bytes and pushes it.
SQRESULT sqstdPushNewBlob(HSQUIRRELVM v, const void *data, SQInteger size);

#endif
