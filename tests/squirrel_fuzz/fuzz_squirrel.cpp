// Fuzz entry point: compiles and runs arbitrary input as a script in a fresh VM with the standard
// libraries and an instruction budget. Built for libFuzzer with clang (build_fuzz.sh) and, without
// libFuzzer, linked into the replay test that runs the kept corpus under CTest.
#include "fuzz_squirrel.h"

#include "sqstdaux.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "squirrel.h"

namespace {

constexpr SQInteger kInstructionLimit = 200000;
constexpr SQInteger kInitialStack = 1024;

// Output is discarded, but the formatting paths still run.
void discard(HSQUIRRELVM, const SQChar *, ...) {}

} // namespace

int runFuzzInput(const uint8_t *data, size_t size) {
	HSQUIRRELVM v = sq_open(kInitialStack);
	sq_setprintfunc(v, discard, discard);
	sqstd_seterrorhandlers(v); // exercises the call-stack and locals reporting on every error
	sq_pushroottable(v);
	sqstd_register_mathlib(v);
	sqstd_register_stringlib(v);
	sq_pop(v, 1);
	sq_setinstructionlimit(v, kInstructionLimit);
	if (SQ_SUCCEEDED(sq_compilebuffer(v, reinterpret_cast<const SQChar *>(data), static_cast<SQInteger>(size), "fuzz", SQTrue))) {
		sq_pushroottable(v);
		sq_call(v, 1, SQTrue, SQTrue);
		sq_collectgarbage(v);
	}
	sq_close(v);
	return 0;
}

#ifdef SQ_FUZZ_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return runFuzzInput(data, size); }
#endif
