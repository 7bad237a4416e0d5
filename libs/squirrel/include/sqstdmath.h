/* Standard math library of our Squirrel implementation. */
#ifndef SQSTDMATH_H
#define SQSTDMATH_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers abs acos asin atan atan2 ceil cos exp fabs floor log log10 pow rand sin sqrt srand tan,
   PI and RAND_MAX into the table on top of the stack (which stays on the stack). */
SQUIRREL_API SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*SQSTDMATH_H*/
