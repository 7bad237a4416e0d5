// Small-object pool for the VM's heap values.
//
// Scripts create objects such as closures, free-variable cells, tables and arrays by the million; the
// general allocator adds a header to each block and rounds it up, about an eighth of their size. The pool
// hands out blocks of the exact size (rounded to 8 bytes) carved from 64 kB slabs and keeps freed blocks on
// one list per size, so a block costs only its own bytes. Larger requests go to the general allocator.
// Lists are per thread; slabs are kept for reuse and never returned (a block may be freed after the thread
// that made it has ended). Sanitizer builds use the general
// allocator for everything, so that it still sees every use after free.
#pragma once
#include <cstddef>

void *sqPoolAlloc(size_t size);
void sqPoolFree(void *p, size_t size);
