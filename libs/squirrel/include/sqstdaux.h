/* Standard error handlers of our Squirrel implementation: report compile and runtime errors
   (with the call stack and the locals of every frame) through the VM's error function. */
#ifndef SQSTDAUX_H
#define SQSTDAUX_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Installs both the compile-error handler and the runtime-error handler on v. */
SQUIRREL_API void sqstd_seterrorhandlers(HSQUIRRELVM v);
/* Prints the call stack from level 1 up, then the locals of levels 0 to SQSTD_LOCALS_LEVELS - 1, through
   the error function. A stack deeper than twice SQSTD_CALLSTACK_EDGE levels (runaway recursion) shows
   its first and last SQSTD_CALLSTACK_EDGE levels with one line saying how many were left out. */
SQUIRREL_API void sqstd_printcallstack(HSQUIRRELVM v);
/* The number of call levels sq_stackinfos answers for (level 0 is the innermost). */
SQUIRREL_API SQInteger sqstd_callstackdepth(HSQUIRRELVM v);
/* True when level should be printed in a call-stack dump of depth levels (see above). */
SQUIRREL_API SQBool sqstd_callstacklevelshown(SQInteger level, SQInteger depth);

#define SQSTD_CALLSTACK_EDGE 200
#define SQSTD_LOCALS_LEVELS 10

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*SQSTDAUX_H*/
