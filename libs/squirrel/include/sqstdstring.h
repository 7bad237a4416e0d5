/* Standard string library of our Squirrel implementation, and its regular-expression engine. */
#ifndef SQSTDSTRING_H
#define SQSTDSTRING_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int SQRexBool;
typedef struct SQRex SQRex;

typedef struct {
	const SQChar *begin;
	SQInteger len;
} SQRexMatch;

/* Compiles a pattern; on failure returns NULL and points *error at a static description.
   The syntax: literals, '.', '^', '$', '|', '(...)', '(?:...)', '[...]' and '[^...]' sets with ranges,
   the quantifiers '*', '+', '?', '{n}', '{n,}', '{n,m}' (a trailing '?' makes them lazy), and the
   escapes \w \W \s \S \d \D \x \X \c \C \p \P \l \L \u \U \a \A \b \B \t \n \r \f \v.
   Matching runs in time linear in the text (no backtracking) within a fixed step budget. */
SQUIRREL_API SQRex *sqstd_rex_compile(const SQChar *pattern, const SQChar **error);
SQUIRREL_API void sqstd_rex_free(SQRex *exp);
/* True when the whole text matches. */
SQUIRREL_API SQBool sqstd_rex_match(SQRex *exp, const SQChar *text);
/* Finds the leftmost match, delimited by out_begin and out_end. */
SQUIRREL_API SQBool sqstd_rex_search(SQRex *exp, const SQChar *text, const SQChar **out_begin, const SQChar **out_end);
SQUIRREL_API SQBool sqstd_rex_searchrange(SQRex *exp, const SQChar *text_begin, const SQChar *text_end, const SQChar **out_begin, const SQChar **out_end);
/* Number of subexpressions, counting the whole match as subexpression 0. */
SQUIRREL_API SQInteger sqstd_rex_getsubexpcount(SQRex *exp);
/* Subexpression n of the last successful match (begin NULL, len 0 when it did not take part). */
SQUIRREL_API SQBool sqstd_rex_getsubexp(SQRex *exp, SQInteger n, SQRexMatch *subexp);

/* Formats like printf from the format string at nformatstringidx and the values after it.
   The result lives in the VM's scratch pad. */
SQUIRREL_API SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger *outlen, SQChar **output);

/* Registers format strip lstrip rstrip split and the class regexp into the table on top of the stack. */
SQUIRREL_API SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*SQSTDSTRING_H*/
