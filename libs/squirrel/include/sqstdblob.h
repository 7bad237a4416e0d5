/* Standard blob library of our Squirrel implementation: the `blob` class (a growable byte buffer read
   and written as a stream), its base class `stream`, and castf2i casti2f swap2 swap4 swapfloat. */
#ifndef SQSTDBLOB_H
#define SQSTDBLOB_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers stream (once), blob and the cast/swap functions into the table on top of the stack. */
SQUIRREL_API SQRESULT sqstd_register_bloblib(HSQUIRRELVM v);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*SQSTDBLOB_H*/
