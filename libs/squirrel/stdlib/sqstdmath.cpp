// Math library: thin wrappers over the C math functions, registered into the table on top of the stack.
#include "sqstdmath.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr SQFloat kPi = 3.14159265358979323846f;

SQFloat floatArg(HSQUIRRELVM v, SQInteger idx) {
	SQFloat f = 0;
	sq_getfloat(v, idx, &f);
	return f;
}

// One-argument functions returning a float: the parameter check guarantees a number.
#define SQ_MATH_FLOAT1(name, expr)                 \
	SQInteger math_##name(HSQUIRRELVM v) {         \
		const SQFloat x = floatArg(v, 2);          \
		sq_pushfloat(v, static_cast<SQFloat>(expr)); \
		return 1;                                  \
	}

SQ_MATH_FLOAT1(sqrt, std::sqrt(x))
SQ_MATH_FLOAT1(fabs, std::fabs(x))
SQ_MATH_FLOAT1(sin, std::sin(x))
SQ_MATH_FLOAT1(cos, std::cos(x))
SQ_MATH_FLOAT1(asin, std::asin(x))
SQ_MATH_FLOAT1(acos, std::acos(x))
SQ_MATH_FLOAT1(log, std::log(x))
SQ_MATH_FLOAT1(log10, std::log10(x))
SQ_MATH_FLOAT1(tan, std::tan(x))
SQ_MATH_FLOAT1(atan, std::atan(x))
SQ_MATH_FLOAT1(floor, std::floor(x))
SQ_MATH_FLOAT1(ceil, std::ceil(x))
SQ_MATH_FLOAT1(exp, std::exp(x))
#undef SQ_MATH_FLOAT1

SQInteger math_atan2(HSQUIRRELVM v) {
	sq_pushfloat(v, std::atan2(floatArg(v, 2), floatArg(v, 3)));
	return 1;
}

SQInteger math_pow(HSQUIRRELVM v) {
	sq_pushfloat(v, std::pow(floatArg(v, 2), floatArg(v, 3)));
	return 1;
}

// abs works on 32-bit integers, as Squirrel 3.0's does: a float argument is truncated, then only the low
// 32 bits count (abs(1e10) is 1410065408). The negation is done unsigned so that the most negative
// 32-bit integer stays itself instead of overflowing.
SQInteger math_abs(HSQUIRRELVM v) {
	SQInteger i = 0;
	sq_getinteger(v, 2, &i);
	const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(i));
	const uint32_t u = static_cast<uint32_t>(low);
	sq_pushinteger(v, static_cast<int32_t>(low < 0 ? (0u - u) : u));
	return 1;
}

// rand() and srand() give the same numbers on every system: the GNU C
// library's generator (additive feedback over 34 words, seeded by the
// minimal-standard generator, its first 310 outputs dropped), so scripts
// that seed it see glibc's sequence on Linux and on Windows alike, whose own
// C library has another generator and a RAND_MAX of 32767.
constexpr int32_t kRandMax = 2147483647;
struct ScriptRand {
	int32_t r[34];
	int next = 0;  // the oldest word, r[i - 34]
	bool seeded = false;
};
ScriptRand g_rand;

uint32_t randNext() {
	ScriptRand &g = g_rand;
	// r[i] = r[i - 31] + r[i - 3], in a ring of the last 34 words.
	const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(g.r[(g.next + 3) % 34]) +
	                                           static_cast<uint32_t>(g.r[(g.next + 31) % 34]));
	g.r[g.next] = value;
	g.next = (g.next + 1) % 34;
	return static_cast<uint32_t>(value) >> 1;
}

void randSeed(unsigned seed) {
	ScriptRand &g = g_rand;
	if (seed == 0) seed = 1;
	g.r[0] = static_cast<int32_t>(seed);
	for (int i = 1; i < 31; i++) {
		// 16807 * r mod (2^31 - 1) without overflow (Schrage), as glibc computes it.
		const int32_t hi = g.r[i - 1] / 127773, lo = g.r[i - 1] % 127773;
		int32_t word = 16807 * lo - 2836 * hi;
		if (word < 0) word += kRandMax;
		g.r[i] = word;
	}
	for (int i = 31; i < 34; i++) g.r[i] = g.r[i - 31];
	g.next = 0;
	for (int i = 0; i < 310; i++) randNext();
	g.seeded = true;
}

SQInteger math_srand(HSQUIRRELVM v) {
	SQInteger seed = 0;
	sq_getinteger(v, 2, &seed);
	randSeed(static_cast<unsigned>(seed));
	return 0;
}

SQInteger math_rand(HSQUIRRELVM v) {
	// Unseeded, the generator starts as the C library's does: seed 1.
	if (!g_rand.seeded) randSeed(1);
	sq_pushinteger(v, static_cast<SQInteger>(randNext()));
	return 1;
}

struct MathFunc {
	const SQChar *name;
	SQFUNCTION f;
	SQInteger nparams;
	const SQChar *typemask;
};

const MathFunc kMathFuncs[] = {
	{"sqrt", math_sqrt, 2, ".n"},   {"sin", math_sin, 2, ".n"},     {"cos", math_cos, 2, ".n"},
	{"asin", math_asin, 2, ".n"},   {"acos", math_acos, 2, ".n"},   {"log", math_log, 2, ".n"},
	{"log10", math_log10, 2, ".n"}, {"tan", math_tan, 2, ".n"},     {"atan", math_atan, 2, ".n"},
	{"atan2", math_atan2, 3, ".nn"}, {"pow", math_pow, 3, ".nn"},   {"floor", math_floor, 2, ".n"},
	{"ceil", math_ceil, 2, ".n"},   {"exp", math_exp, 2, ".n"},     {"srand", math_srand, 2, ".n"},
	{"rand", math_rand, 1, nullptr}, {"fabs", math_fabs, 2, ".n"},  {"abs", math_abs, 2, ".n"},
};

} // namespace

extern "C" SQRESULT sqstd_register_mathlib(HSQUIRRELVM v) {
	for (const MathFunc &m : kMathFuncs) {
		sq_pushstring(v, m.name, -1);
		sq_newclosure(v, m.f, 0);
		sq_setparamscheck(v, m.nparams, m.typemask);
		sq_setnativeclosurename(v, -1, m.name);
		if (SQ_FAILED(sq_newslot(v, -3, SQFalse))) {
			sq_pop(v, 2);
			return SQ_ERROR;
		}
	}
	sq_pushstring(v, "RAND_MAX", -1);
	sq_pushinteger(v, kRandMax);
	sq_newslot(v, -3, SQFalse);
	sq_pushstring(v, "PI", -1);
	sq_pushfloat(v, kPi);
	sq_newslot(v, -3, SQFalse);
	return SQ_OK;
}
