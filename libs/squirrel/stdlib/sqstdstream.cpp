// The `stream` class: reading and writing numbers and blobs, seeking, for both blob and file instances.
#include "sqstdstream_internal.h"

#include <cstdint>
#include <cstring>

namespace {

// Only the address of this object matters: sqstdStreamTag returns it as the type tag of the stream
// class, and instance checks compare against that one pointer.
const int kStreamTag = 0;
constexpr SQInteger kMaxReadBlob = SQInteger(1) << 30;  // one readblob call reads at most 1 GiB

// The stream behind `this`, or an error for a closed file or a foreign object.
SQStream *thisStream(HSQUIRRELVM v) {
	SQUserPointer p = nullptr;
	// The tag check fails for instances of classes not derived from stream, and a null user
	// pointer is refused as well; IsValid then filters out streams that can no longer be used.
	if (SQ_FAILED(sq_getinstanceup(v, 1, &p, sqstdStreamTag())) || !p) return nullptr;
	SQStream *s = static_cast<SQStream *>(p);
	return s->IsValid() ? s : nullptr;
}

// Every stream method starts with this macro, which declares self and returns the thrown error
// when `this` is not a usable stream, so the rest of the body can use self without further checks.
#define SETUP_STREAM(v)                                              \
	SQStream *self = thisStream(v);                                  \
	if (!self) return sq_throwerror(v, "the stream is invalid");

// Yields 0 when the argument cannot be read as an integer; the type masks in kStreamMembers
// constrain the argument kinds before any method runs.
SQInteger intArg(HSQUIRRELVM v, SQInteger idx) {
	SQInteger i = 0;
	sq_getinteger(v, idx, &i);
	return i;
}

SQInteger stream_readblob(HSQUIRRELVM v) {
	SETUP_STREAM(v);
	SQInteger size = intArg(v, 2);
	// EOS is Tell() >= Len(), so a read at the end throws instead of returning an empty blob.
	if (size <= 0 || self->EOS()) return sq_throwerror(v, "no data left to read");
	const SQInteger left = self->Len() - self->Tell();
	// Clamps the request to the bytes left: at position 10 of a 16-byte stream, readblob(100)
	// reads 6.
	if (size > left && left > 0) size = left;
	if (size > kMaxReadBlob) size = kMaxReadBlob;
	// The bytes pass through the VM scratch pad; sqstdPushNewBlob then builds the new blob from
	// them.
	SQChar *buf = sq_getscratchpad(v, size);
	const SQInteger got = self->Read(buf, size);
	// A short read still succeeds with the bytes obtained; only a count of zero or less is an
	// error.
	if (got <= 0) return sq_throwerror(v, "no data left to read");
	return SQ_SUCCEEDED(sqstdPushNewBlob(v, buf, got)) ? 1 : SQ_ERROR;
}

template <typename T>
bool readValue(SQStream *s, T &out) {
	// A partial read, with fewer bytes than the type's size, counts as failure, and readn then
	// throws "io error".
	return s->Read(&out, sizeof out) == static_cast<SQInteger>(sizeof out);
}

SQInteger stream_readn(HSQUIRRELVM v) {
	SETUP_STREAM(v);
	// The format is a character code passed as an integer, for example 'i' for a 32-bit signed
	// value.
	const SQInteger format = intArg(v, 2);
	bool ok = false;
	switch (format) {
	case 'l': { int64_t x; if ((ok = readValue(self, x))) sq_pushinteger(v, x); break; }
	case 'i': { int32_t x; if ((ok = readValue(self, x))) sq_pushinteger(v, x); break; }
	case 's': { int16_t x; if ((ok = readValue(self, x))) sq_pushinteger(v, x); break; }
	case 'w': { uint16_t x; if ((ok = readValue(self, x))) sq_pushinteger(v, x); break; }
	case 'c': { int8_t x; if ((ok = readValue(self, x))) sq_pushinteger(v, x); break; }
	case 'b': { uint8_t x; if ((ok = readValue(self, x))) sq_pushinteger(v, x); break; }
	case 'f': { float x; if ((ok = readValue(self, x))) sq_pushfloat(v, x); break; }
	case 'd': { double x; if ((ok = readValue(self, x))) sq_pushfloat(v, static_cast<SQFloat>(x)); break; }
	default: return sq_throwerror(v, "invalid format");
	}
	if (!ok) return sq_throwerror(v, "io error");
	return 1;
}

template <typename T>
void writeValue(SQStream *s, T x) {
	// The Write result is discarded, so writen reports nothing about a short write.
	s->Write(&x, sizeof x);
}

// Numbers are written in the machine's byte order; integers keep their low bytes.
SQInteger stream_writen(HSQUIRRELVM v) {
	SETUP_STREAM(v);
	// The value is at index 2 and the format at index 3, the reverse of readn's layout.
	const SQInteger format = intArg(v, 3);
	SQInteger i = 0;
	SQFloat f = 0;
	// Both readings are taken up front; the switch uses i for the integer formats and f for 'f'
	// and 'd'.
	sq_getinteger(v, 2, &i);
	sq_getfloat(v, 2, &f);
	switch (format) {
	case 'l': writeValue(self, static_cast<int64_t>(i)); break;
	case 'i': writeValue(self, static_cast<int32_t>(i)); break;
	case 's': writeValue(self, static_cast<int16_t>(i)); break;
	case 'w': writeValue(self, static_cast<uint16_t>(i)); break;
	// For example, writen(300, 'c') stores the single byte 44, because 300 is 0x12C.
	case 'c': writeValue(self, static_cast<int8_t>(i)); break;
	case 'b': writeValue(self, static_cast<uint8_t>(i)); break;
	case 'f': writeValue(self, static_cast<float>(f)); break;
	case 'd': writeValue(self, static_cast<double>(f)); break;
	default: return sq_throwerror(v, "invalid format");
	}
	return 0;
}

SQInteger stream_writeblob(HSQUIRRELVM v) {
	SETUP_STREAM(v);
	SQUserPointer p = nullptr;
	// The source must be a blob instance, checked by its tag; a file or any other stream is
	// refused.
	if (SQ_FAILED(sq_getinstanceup(v, 2, &p, sqstdBlobTag())) || !p) return sq_throwerror(v, "invalid parameter");
	SQStream *blob = static_cast<SQStream *>(p);
	// the blob's whole content, whatever its read position
	const SQInteger size = blob->Len(), pos = blob->Tell();
	SQChar *buf = sq_getscratchpad(v, size);
	// Rewinds so that the whole content is read, then restores pos, leaving the source blob's
	// position as it was.
	blob->Seek(0, 'b');
	const SQInteger got = blob->Read(buf, size);
	blob->Seek(pos, 'b');
	// Returns the count the destination accepted, which can be less than got.
	sq_pushinteger(v, self->Write(buf, got));
	return 1;
}

// Returns 0 when the position was taken, -1 when it was refused (outside a blob, say).
SQInteger stream_seek(HSQUIRRELVM v) {
	SETUP_STREAM(v);
	const SQInteger offset = intArg(v, 2);
	// Without a third argument, the offset counts from the beginning.
	const SQInteger origin = sq_gettop(v) > 2 ? intArg(v, 3) : 'b';
	if (origin != 'b' && origin != 'c' && origin != 'e') return sq_throwerror(v, "invalid origin");
	sq_pushinteger(v, self->Seek(offset, static_cast<int>(origin)) ? 0 : -1);
	return 1;
}

SQInteger stream_tell(HSQUIRRELVM v) {
	SETUP_STREAM(v);
	sq_pushinteger(v, self->Tell());
	return 1;
}

SQInteger stream_len(HSQUIRRELVM v) {
	SETUP_STREAM(v);
	sq_pushinteger(v, self->Len());
	return 1;
}

// 1 on success, null otherwise (as eos: 1 at the end, null before it).
SQInteger stream_flush(HSQUIRRELVM v) {
	SETUP_STREAM(v);
	if (!self->Flush()) return 0;
	sq_pushinteger(v, 1);
	return 1;
}

SQInteger stream_eos(HSQUIRRELVM v) {
	SETUP_STREAM(v);
	if (!self->EOS()) return 0;
	sq_pushinteger(v, 1);
	return 1;
}

// A negative nparams sets a minimum, so writeblob takes at least two arguments and seek's origin
// is optional.
const SQStdFunc kStreamMembers[] = {
	{"readblob", stream_readblob, 2, "xn"}, {"readn", stream_readn, 2, "xn"},
	{"writeblob", stream_writeblob, -2, "xx"}, {"writen", stream_writen, 3, "xnn"},
	{"seek", stream_seek, -2, "xnn"}, {"tell", stream_tell, 1, "x"},
	{"len", stream_len, 1, "x"}, {"eos", stream_eos, 1, "x"},
	{"flush", stream_flush, 1, "x"},
};

const SQChar *const kStreamRegistryKey = "sqstd_stream_class";

} // namespace

SQUserPointer sqstdStreamTag() { return const_cast<int *>(&kStreamTag); }

// Expects the target table or class on top of the stack; the name and closure are pushed above it
// so that newslot on -3 binds them, and on failure the two pushed values are popped here.
SQRESULT sqstdAddFunc(HSQUIRRELVM v, const SQStdFunc &f) {
	sq_pushstring(v, f.name, -1);
	sq_newclosure(v, f.f, 0);
	sq_setparamscheck(v, f.nparams, f.typemask);
	sq_setnativeclosurename(v, -1, f.name);
	if (SQ_FAILED(sq_newslot(v, -3, SQFalse))) {
		sq_pop(v, 2);
		return SQ_ERROR;
	}
	return SQ_OK;
}

SQRESULT sqstdPushStreamClass(HSQUIRRELVM v) {
	// Records the stack height so that every failure path can restore it.
	const SQInteger top = sq_gettop(v);
	sq_pushregistrytable(v);
	sq_pushstring(v, kStreamRegistryKey, -1);
	// On later calls the cached class is found; removing the registry leaves only the class
	// pushed.
	if (SQ_SUCCEEDED(sq_rawget(v, -2))) {
		sq_remove(v, -2);
		return SQ_OK;
	}
	// first use: create the class, keep it in the registry and name it in the root table
	sq_pushstring(v, kStreamRegistryKey, -1);
	if (SQ_FAILED(sq_newclass(v, SQFalse))) {
		sq_settop(v, top);
		return SQ_ERROR;
	}
	sq_settypetag(v, -1, sqstdStreamTag());
	for (const SQStdFunc &f : kStreamMembers) {
		if (SQ_FAILED(sqstdAddFunc(v, f))) {
			sq_settop(v, top);
			return SQ_ERROR;
		}
	}
	// Stack is registry, key, class; the copy pushed here is stored as root.stream by the next
	// four lines, and the pop leaves registry, key, class again.
	sq_push(v, -1);
	sq_pushroottable(v);
	sq_pushstring(v, "stream", -1);
	sq_push(v, -3);
	sq_newslot(v, -3, SQFalse);
	sq_pop(v, 2);
	// Pops key and class, leaving the registry on top.
	sq_newslot(v, -3, SQFalse);  // registry[key] = class
	sq_pushstring(v, kStreamRegistryKey, -1);
	// Fetches the class back from the registry, then drops the registry, so the caller sees the
	// same stack as on the cached path.
	sq_rawget(v, -2);
	sq_remove(v, -2);
	return SQ_OK;
}

SQRESULT sqstdRegisterStreamClass(HSQUIRRELVM v, const SQChar *name, SQUserPointer tag, const SQStdFunc *members,
                                  int count) {
	const SQInteger top = sq_gettop(v);
	sq_pushstring(v, name, -1);
	// With SQTrue, sq_newclass uses the stream class just pushed as base, leaving the table, name
	// and derived class on the stack.
	if (SQ_FAILED(sqstdPushStreamClass(v)) || SQ_FAILED(sq_newclass(v, SQTrue))) {
		sq_settop(v, top);
		return SQ_ERROR;
	}
	sq_settypetag(v, -1, tag);
	for (int i = 0; i < count; ++i) {
		if (SQ_FAILED(sqstdAddFunc(v, members[i]))) {
			sq_settop(v, top);
			return SQ_ERROR;
		}
	}
	// Binds table[name] = class and pops both, so the stack returns to its height on entry.
	if (SQ_FAILED(sq_newslot(v, -3, SQFalse))) {
		sq_settop(v, top);
		return SQ_ERROR;
	}
	return SQ_OK;
}
