// The blob library: `blob`, a growable byte buffer that is also a stream, indexable as bytes, and the
// functions that reinterpret or byte-swap numbers.
#include "sqstdblob.h"

#include "sqstdstream_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const int kBlobTag = 0;
constexpr SQInteger kMaxBlobSize = SQInteger(1) << 31;  // 2 GiB: a larger blob is refused, not attempted

struct SQBlob final : SQStream {
	std::vector<unsigned char> data;
	SQInteger ptr = 0;

	SQInteger Read(void *buffer, SQInteger size) override {
		const SQInteger n = std::min(size, Len() - ptr);
		if (n <= 0) return 0;
		std::memcpy(buffer, data.data() + ptr, static_cast<size_t>(n));
		ptr += n;
		return n;
	}
	SQInteger Write(const void *buffer, SQInteger size) override {
		if (size <= 0) return 0;
		if (ptr + size > kMaxBlobSize) return 0;
		if (ptr + size > Len()) data.resize(static_cast<size_t>(ptr + size));
		std::memcpy(data.data() + ptr, buffer, static_cast<size_t>(size));
		ptr += size;
		return size;
	}
	bool Flush() override { return true; }
	SQInteger Tell() override { return ptr; }
	SQInteger Len() override { return static_cast<SQInteger>(data.size()); }
	bool Seek(SQInteger offset, int origin) override {
		const SQInteger from = origin == 'b' ? 0 : (origin == 'c' ? ptr : Len());
		const SQInteger to = from + offset;
		if (to < 0 || to > Len()) return false;
		ptr = to;
		return true;
	}
	bool IsValid() override { return true; }
	// Only shrinks: a larger size reserves room but leaves the length, as Squirrel 3.0's blob does.
	void Resize(SQInteger n) {
		if (n >= Len()) {
			data.reserve(static_cast<size_t>(n));
			return;
		}
		data.resize(static_cast<size_t>(n));
		if (ptr > n) ptr = n;
	}
};

SQInteger blobRelease(SQUserPointer p, SQInteger) {
	delete static_cast<SQBlob *>(p);
	return 1;
}

SQBlob *thisBlob(HSQUIRRELVM v) {
	SQUserPointer p = nullptr;
	if (SQ_FAILED(sq_getinstanceup(v, 1, &p, sqstdBlobTag()))) return nullptr;
	return static_cast<SQBlob *>(p);
}

#define SETUP_BLOB(v)                                                \
	SQBlob *self = thisBlob(v);                                      \
	if (!self) return sq_throwerror(v, "the blob is invalid");

SQInteger intArg(HSQUIRRELVM v, SQInteger idx) {
	SQInteger i = 0;
	sq_getinteger(v, idx, &i);
	return i;
}

// Gives the instance at index 1 a new blob of size zero bytes.
SQRESULT attachBlob(HSQUIRRELVM v, SQInteger size) {
	SQBlob *b = new SQBlob;
	b->data.resize(static_cast<size_t>(size));
	if (SQBlob *old = thisBlob(v)) delete old;  // the constructor called a second time
	if (SQ_FAILED(sq_setinstanceup(v, 1, b))) {
		delete b;
		return sq_throwerror(v, "cannot create blob");
	}
	sq_setreleasehook(v, 1, blobRelease);
	return SQ_OK;
}

SQInteger blob_constructor(HSQUIRRELVM v) {
	const SQInteger size = sq_gettop(v) > 1 ? intArg(v, 2) : 0;
	if (size < 0) return sq_throwerror(v, "cannot create blob with negative size");
	if (size > kMaxBlobSize) return sq_throwerror(v, "blob too big");
	return SQ_SUCCEEDED(attachBlob(v, size)) ? 0 : SQ_ERROR;
}

SQInteger blob_resize(HSQUIRRELVM v) {
	SETUP_BLOB(v);
	const SQInteger size = intArg(v, 2);
	if (size < 0) return sq_throwerror(v, "negative size");
	if (size > kMaxBlobSize) return sq_throwerror(v, "blob too big");
	self->Resize(size);
	return 0;
}

// Reverses the bytes of every whole group of `width` bytes.
void swapGroups(SQBlob *b, size_t width) {
	for (size_t i = 0; i + width <= b->data.size(); i += width)
		for (size_t a = i, z = i + width - 1; a < z; ++a, --z) std::swap(b->data[a], b->data[z]);
}

SQInteger blob_swap2(HSQUIRRELVM v) {
	SETUP_BLOB(v);
	swapGroups(self, 2);
	return 0;
}

SQInteger blob_swap4(HSQUIRRELVM v) {
	SETUP_BLOB(v);
	swapGroups(self, 4);
	return 0;
}

SQInteger blob_get(HSQUIRRELVM v) {
	SETUP_BLOB(v);
	const SQInteger idx = intArg(v, 2);
	if (idx < 0 || idx >= self->Len()) return sq_throwerror(v, "index out of range");
	sq_pushinteger(v, self->data[static_cast<size_t>(idx)]);
	return 1;
}

// Stores the low byte of the value and returns the value.
SQInteger blob_set(HSQUIRRELVM v) {
	SETUP_BLOB(v);
	const SQInteger idx = intArg(v, 2), val = intArg(v, 3);
	if (idx < 0 || idx >= self->Len()) return sq_throwerror(v, "index out of range");
	self->data[static_cast<size_t>(idx)] = static_cast<unsigned char>(val);
	sq_push(v, 3);
	return 1;
}

SQInteger blob_nexti(HSQUIRRELVM v) {
	SETUP_BLOB(v);
	// the first index is 0 even for an empty blob, whose iteration then fails on reading it
	if (sq_gettype(v, 2) == OT_NULL) {
		sq_pushinteger(v, 0);
		return 1;
	}
	SQInteger next = 0;
	if (SQ_FAILED(sq_getinteger(v, 2, &next))) return sq_throwerror(v, "internal error (_nexti) wrong argument type");
	if (++next >= self->Len()) return 0;
	sq_pushinteger(v, next);
	return 1;
}

SQInteger blob_typeof(HSQUIRRELVM v) {
	sq_pushstring(v, "blob", -1);
	return 1;
}

// A clone gets a copy of the bytes, read from the start.
SQInteger blob_cloned(HSQUIRRELVM v) {
	SQUserPointer p = nullptr;
	if (SQ_FAILED(sq_getinstanceup(v, 2, &p, sqstdBlobTag())) || !p) return sq_throwerror(v, "the blob is invalid");
	if (SQ_FAILED(attachBlob(v, 0))) return SQ_ERROR;
	thisBlob(v)->data = static_cast<SQBlob *>(p)->data;
	return 0;
}

const SQStdFunc kBlobMembers[] = {
	{"constructor", blob_constructor, -1, "xn"}, {"resize", blob_resize, 2, "xn"},
	{"swap2", blob_swap2, 1, "x"},               {"swap4", blob_swap4, 1, "x"},
	{"_set", blob_set, 3, "xnn"},                {"_get", blob_get, 2, "xn"},
	{"_typeof", blob_typeof, 1, "x"},            {"_nexti", blob_nexti, 2, "x"},
	{"_cloned", blob_cloned, 2, "xx"},
};

// Reinterpreting functions: the bits of a 32-bit float as an unsigned 32-bit integer and back.
SQInteger lib_castf2i(HSQUIRRELVM v) {
	SQFloat f = 0;
	sq_getfloat(v, 2, &f);
	float x = static_cast<float>(f);
	uint32_t bits;
	std::memcpy(&bits, &x, sizeof bits);
	sq_pushinteger(v, static_cast<SQInteger>(bits));
	return 1;
}

SQInteger lib_casti2f(HSQUIRRELVM v) {
	const uint32_t bits = static_cast<uint32_t>(intArg(v, 2));
	float x;
	std::memcpy(&x, &bits, sizeof x);
	sq_pushfloat(v, x);
	return 1;
}

// swap2 reverses the low two bytes (a signed 16-bit result), swap4 the low four (unsigned 32-bit).
SQInteger lib_swap2(HSQUIRRELVM v) {
	const uint16_t x = static_cast<uint16_t>(intArg(v, 2));
	sq_pushinteger(v, static_cast<int16_t>(static_cast<uint16_t>((x >> 8) | (x << 8))));
	return 1;
}

SQInteger lib_swap4(HSQUIRRELVM v) {
	const uint32_t x = static_cast<uint32_t>(intArg(v, 2));
	sq_pushinteger(v, static_cast<SQInteger>(__builtin_bswap32(x)));
	return 1;
}

SQInteger lib_swapfloat(HSQUIRRELVM v) {
	SQFloat f = 0;
	sq_getfloat(v, 2, &f);
	float x = static_cast<float>(f);
	uint32_t bits;
	std::memcpy(&bits, &x, sizeof bits);
	bits = __builtin_bswap32(bits);
	std::memcpy(&x, &bits, sizeof x);
	sq_pushfloat(v, x);
	return 1;
}

const SQStdFunc kBlobFuncs[] = {
	{"castf2i", lib_castf2i, 2, ".n"}, {"casti2f", lib_casti2f, 2, ".n"},
	{"swap2", lib_swap2, 2, ".n"},     {"swap4", lib_swap4, 2, ".n"},
	{"swapfloat", lib_swapfloat, 2, ".n"},
};

} // namespace

SQUserPointer sqstdBlobTag() { return const_cast<int *>(&kBlobTag); }

SQRESULT sqstdPushNewBlob(HSQUIRRELVM v, const void *data, SQInteger size) {
	const SQInteger top = sq_gettop(v);
	sq_pushregistrytable(v);
	sq_pushstring(v, "sqstd_blob_class", -1);
	if (SQ_FAILED(sq_rawget(v, -2))) {
		sq_settop(v, top);
		return sq_throwerror(v, "the blob library is not registered");
	}
	sq_remove(v, -2);
	sq_pushroottable(v);  // `this` of the constructor call
	sq_pushinteger(v, 0);
	if (SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse))) {
		sq_settop(v, top);
		return SQ_ERROR;
	}
	sq_remove(v, -2);  // the class
	SQUserPointer p = nullptr;
	sq_getinstanceup(v, -1, &p, sqstdBlobTag());
	SQBlob *b = static_cast<SQBlob *>(p);
	const unsigned char *bytes = static_cast<const unsigned char *>(data);
	b->data.assign(bytes, bytes + size);
	return SQ_OK;
}

extern "C" SQRESULT sqstd_register_bloblib(HSQUIRRELVM v) {
	if (SQ_FAILED(sqstdRegisterStreamClass(v, "blob", sqstdBlobTag(), kBlobMembers,
	                                       static_cast<int>(sizeof kBlobMembers / sizeof kBlobMembers[0]))))
		return SQ_ERROR;
	// keep the class where readblob finds it even if a script replaces the global
	sq_pushregistrytable(v);
	sq_pushstring(v, "sqstd_blob_class", -1);
	sq_pushstring(v, "blob", -1);
	sq_rawget(v, -4);
	sq_newslot(v, -3, SQFalse);
	sq_pop(v, 1);
	for (const SQStdFunc &f : kBlobFuncs)
		if (SQ_FAILED(sqstdAddFunc(v, f))) return SQ_ERROR;
	return SQ_OK;
}
