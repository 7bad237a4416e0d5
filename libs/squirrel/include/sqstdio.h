/* Standard io library of our Squirrel implementation: the `file` class (a stream over a C file),
   stdin/stdout/stderr, dofile, loadfile and writeclosuretofile. */
#ifndef SQSTDIO_H
#define SQSTDIO_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers stream (once), file, stdin, stdout, stderr, dofile, loadfile and writeclosuretofile
   into the table on top of the stack. */
SQUIRREL_API SQRESULT sqstd_register_iolib(HSQUIRRELVM v);
/* Compiles a script file and pushes its main function; on failure pushes nothing and sets the last error. */
SQUIRREL_API SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar *filename, SQBool printerror);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*SQSTDIO_H*/
