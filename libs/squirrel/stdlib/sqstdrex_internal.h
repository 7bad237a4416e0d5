// Entry point of the regular-expression engine used by the string library: explicit lengths (texts may
// hold NUL bytes) and a distinct result when the step budget runs out.
#pragma once

#include "sqstdstring.h"

enum class RexResult { NoMatch, Match, TooComplex };

// Runs exp over text[start, len), where `^` stands at `start` and `$` at `len`. With `whole` the match
// must span the range; otherwise the first start position (before len) that matches wins. On Match the
// range goes to outBegin/outEnd and the subexpressions are available through sqstd_rex_getsubexp.
RexResult sqstdRexRun(SQRex *exp, const SQChar *text, SQInteger len, SQInteger start, bool whole,
                      SQInteger *outBegin = nullptr, SQInteger *outEnd = nullptr);
