// The io library: `file`, a stream over a C file; stdin, stdout and stderr; running script files.
#include "sqstdio.h"

#include "sqstdstream_internal.h"

#include <cstdio>
#include <string>

namespace {

// Exposes C stdio files to scripts as the `file` stream class, wraps the process's standard
// streams as unowned instances, and adds functions that compile or run script files from disk.
// Each instance carries an SQFile through its user pointer: attachFile sets it and installs
// fileRelease, so collecting the instance deletes it, and deletion closes the handle only when the
// instance owns it. The stream methods call the C library directly on the handle. Loading reads
// the whole file into memory and compiles that text, so dofile and loadfile both go through
// sqstd_loadfile.
const int kFileTag = 0;
// The address of kFileTag, not its value, is the type tag, so sq_getinstanceup with it fails for
// instances of other classes.
SQUserPointer fileTag() { return const_cast<int *>(&kFileTag); }

struct SQFile final : SQStream {
	std::FILE *handle = nullptr;
	bool owns = false;  // stdin/stdout/stderr are never closed

	// Destruction goes through Close, so an owned handle is released whether or not the script
	// called close.
	~SQFile() override { Close(); }
	void Close() {
		if (handle && owns) std::fclose(handle);
		// Clearing the handle makes IsValid false afterwards and turns a second Close into a
		// no-op.
		handle = nullptr;
	}
	SQInteger Read(void *buffer, SQInteger size) override {
		return static_cast<SQInteger>(std::fread(buffer, 1, static_cast<size_t>(size), handle));
	}
	SQInteger Write(const void *buffer, SQInteger size) override {
		return static_cast<SQInteger>(std::fwrite(buffer, 1, static_cast<size_t>(size), handle));
	}
	bool Flush() override { return std::fflush(handle) == 0; }
	SQInteger Tell() override { return static_cast<SQInteger>(std::ftell(handle)); }
	// Seeks to the end and back to the saved position, so the cursor is unchanged; a failed tell
	// or seek gives 0.
	SQInteger Len() override {
		const long pos = std::ftell(handle);
		if (pos < 0 || std::fseek(handle, 0, SEEK_END) != 0) return 0;
		const long end = std::ftell(handle);
		std::fseek(handle, pos, SEEK_SET);
		return static_cast<SQInteger>(end);
	}
	bool Seek(SQInteger offset, int origin) override {
		// 'b' maps to SEEK_SET and 'c' to SEEK_CUR; any other origin seeks from the end.
		const int whence = origin == 'b' ? SEEK_SET : (origin == 'c' ? SEEK_CUR : SEEK_END);
		return std::fseek(handle, static_cast<long>(offset), whence) == 0;
	}
	bool IsValid() override { return handle != nullptr; }
};

SQInteger fileRelease(SQUserPointer p, SQInteger) {
	delete static_cast<SQFile *>(p);
	return 1;
}

SQRESULT attachFile(HSQUIRRELVM v, SQInteger idx, std::FILE *handle, bool owns) {
	SQFile *f = new SQFile;
	f->handle = handle;
	f->owns = owns;
	if (SQ_FAILED(sq_setinstanceup(v, idx, f))) {
		delete f;
		return sq_throwerror(v, "cannot create file");
	}
	sq_setreleasehook(v, idx, fileRelease);
	return SQ_OK;
}

// file(path, mode): mode as for fopen ("r", "w", "a", with "+" and "b").
SQInteger file_constructor(HSQUIRRELVM v) {
	const SQChar *path = nullptr, *mode = nullptr;
	if (SQ_FAILED(sq_getstring(v, 2, &path)) || SQ_FAILED(sq_getstring(v, 3, &mode)))
		return sq_throwerror(v, "wrong parameter");
	SQUserPointer old = nullptr;
	// A repeated constructor call on an instance that already holds a file is refused instead of
	// replacing it.
	if (SQ_SUCCEEDED(sq_getinstanceup(v, 1, &old, fileTag())) && old) return sq_throwerror(v, "the file is already open");
	std::FILE *handle = std::fopen(path, mode);
	if (!handle) return sq_throwerror(v, "cannot open file");
	if (SQ_FAILED(attachFile(v, 1, handle, true))) {
		std::fclose(handle);
		return SQ_ERROR;
	}
	return 0;
}

SQInteger file_close(HSQUIRRELVM v) {
	SQUserPointer p = nullptr;
	if (SQ_SUCCEEDED(sq_getinstanceup(v, 1, &p, fileTag())) && p) static_cast<SQFile *>(p)->Close();
	return 0;
}

SQInteger file_typeof(HSQUIRRELVM v) {
	sq_pushstring(v, "file", -1);
	return 1;
}

SQInteger file_cloned(HSQUIRRELVM v) { return sq_throwerror(v, "this object cannot be cloned"); }

const SQStdFunc kFileMembers[] = {
	{"constructor", file_constructor, 3, "x"},
	{"close", file_close, 1, "x"},
	{"_typeof", file_typeof, 1, "x"},
	{"_cloned", file_cloned, 2, "xx"},
};

// Appends 64 KiB chunks until fread returns 0; the result is false on an open failure or a read
// error, even after some bytes were appended.
bool readWholeFile(const SQChar *path, std::string &out) {
	std::FILE *f = std::fopen(path, "rb");
	if (!f) return false;
	char buf[65536];
	size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
	const bool ok = !std::ferror(f);
	std::fclose(f);
	return ok;
}

bool boolArg(HSQUIRRELVM v, SQInteger idx) {
	SQBool b = SQFalse;
	// A missing argument counts as false, so printerror defaults to off.
	if (sq_gettop(v) >= idx) sq_tobool(v, idx, &b);
	return b != SQFalse;
}

SQInteger io_loadfile(HSQUIRRELVM v) {
	const SQChar *path = nullptr;
	sq_getstring(v, 2, &path);
	// On success the compiled closure left on the stack is the single return value.
	return SQ_SUCCEEDED(sqstd_loadfile(v, path, boolArg(v, 3) ? SQTrue : SQFalse)) ? 1 : SQ_ERROR;
}

// Runs a script file with the root table as `this` and returns its value. An error inside it is
// reported by the error handler and then raised to the caller.
SQInteger io_dofile(HSQUIRRELVM v) {
	const SQChar *path = nullptr;
	sq_getstring(v, 2, &path);
	if (SQ_FAILED(sqstd_loadfile(v, path, boolArg(v, 3) ? SQTrue : SQFalse))) return SQ_ERROR;
	// The root table is pushed as `this`; after the call, sq_remove drops the closure beneath the
	// result so only the result is returned.
	sq_pushroottable(v);
	if (SQ_FAILED(sq_call(v, 1, SQTrue, SQTrue))) return SQ_ERROR;
	sq_remove(v, -2);
	return 1;
}

// Functions are not saved as bytecode in this implementation.
SQInteger io_writeclosuretofile(HSQUIRRELVM v) {
	return sq_throwerror(v, "writeclosuretofile is not supported: scripts are kept as source");
}

const SQStdFunc kIoFuncs[] = {
	{"dofile", io_dofile, -2, ".sb"},
	{"loadfile", io_loadfile, -2, ".sb"},
	{"writeclosuretofile", io_writeclosuretofile, 3, ".sc"},
};

// Adds name = file instance over handle (not closed with the instance) to the table below the class.
SQRESULT addStdFile(HSQUIRRELVM v, const SQChar *name, std::FILE *handle) {
	// The table on top at entry must hold `file` and receives the new slot; each failure restores
	// the stack to its entry height.
	const SQInteger top = sq_gettop(v);
	sq_pushstring(v, name, -1);
	sq_pushstring(v, "file", -1);
	if (SQ_FAILED(sq_rawget(v, -3)) || SQ_FAILED(sq_createinstance(v, -1))) {
		sq_settop(v, top);
		return SQ_ERROR;
	}
	sq_remove(v, -2);
	if (SQ_FAILED(attachFile(v, -1, handle, false)) || SQ_FAILED(sq_newslot(v, -3, SQFalse))) {
		sq_settop(v, top);
		return SQ_ERROR;
	}
	return SQ_OK;
}

} // namespace

extern "C" SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar *filename, SQBool printerror) {
	std::string source;
	if (!readWholeFile(filename, source)) return sq_throwerror(v, "cannot open the file");
	return sq_compilebuffer(v, source.data(), static_cast<SQInteger>(source.size()), filename, printerror);
}

extern "C" SQRESULT sqstd_register_iolib(HSQUIRRELVM v) {
	if (SQ_FAILED(sqstdRegisterStreamClass(v, "file", fileTag(), kFileMembers,
	                                       static_cast<int>(sizeof kFileMembers / sizeof kFileMembers[0]))))
		return SQ_ERROR;
	// The standard streams are attached with owns false, so neither close nor collection ever
	// closes them.
	if (SQ_FAILED(addStdFile(v, "stdout", stdout)) || SQ_FAILED(addStdFile(v, "stdin", stdin)) ||
	    SQ_FAILED(addStdFile(v, "stderr", stderr)))
		return SQ_ERROR;
	for (const SQStdFunc &f : kIoFuncs)
		if (SQ_FAILED(sqstdAddFunc(v, f))) return SQ_ERROR;
	return SQ_OK;
}
