// Fuzz entry point for the regular-expression engine alone: the first byte splits the input into a
// pattern and a text; the pattern is compiled and run in every mode over the text.
#include "fuzz_squirrel.h"

#include "sqstdrex_internal.h"

#include <string>

int runRexFuzzInput(const uint8_t *data, size_t size) {
	if (size == 0) return 0;
	const size_t patternLen = data[0] % size;
	const std::string pattern(reinterpret_cast<const char *>(data + 1), patternLen);
	const std::string text(reinterpret_cast<const char *>(data + 1 + patternLen), size - 1 - patternLen);
	const SQChar *error = nullptr;
	SQRex *rex = sqstd_rex_compile(pattern.c_str(), &error);
	if (!rex) return 0;
	const SQInteger len = static_cast<SQInteger>(text.size());
	for (const SQInteger start : {SQInteger(0), len / 2, len}) {
		for (const bool whole : {false, true}) {
			if (sqstdRexRun(rex, text.data(), len, start, whole) != RexResult::Match) continue;
			for (SQInteger i = 0; i < sqstd_rex_getsubexpcount(rex); ++i) {
				SQRexMatch m;
				if (sqstd_rex_getsubexp(rex, i, &m) && m.begin) {
					// Every reported group lies inside the text.
					if (m.begin < text.data() || m.begin + m.len > text.data() + text.size() || m.len < 0) __builtin_trap();
				}
			}
		}
	}
	sqstd_rex_free(rex);
	return 0;
}

#ifdef SQ_FUZZ_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return runRexFuzzInput(data, size); }
#endif
