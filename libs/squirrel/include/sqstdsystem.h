/* Standard system library of our Squirrel implementation: getenv system clock time date remove rename. */
#ifndef SQSTDSYSTEM_H
#define SQSTDSYSTEM_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

SQUIRREL_API SQRESULT sqstd_register_systemlib(HSQUIRRELVM v);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*SQSTDSYSTEM_H*/
