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
/* Prints the call stack from level 1 up and the locals of every level through the error function. */
SQUIRREL_API void sqstd_printcallstack(HSQUIRRELVM v);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*SQSTDAUX_H*/
