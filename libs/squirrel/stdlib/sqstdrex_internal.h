// Entry point of the regular-expression engine used by the string library: explicit lengths (texts may
// hold NUL bytes) and a distinct result when the step budget runs out.
#pragma once

#include "sqstdstring.h"

enum class RexResult { NoMatch, Match, TooComplex };

// Runs exp over text[0, len) starting at `start`. With `whole` the match must span [start, len);
// otherwise the leftmost match at or after start is found. On Match the subexpressions are available
// through sqstd_rex_getsubexp.
RexResult sqstdRexRun(SQRex *exp, const SQChar *text, SQInteger len, SQInteger start, bool whole);
