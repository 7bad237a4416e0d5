// Small-object pool: see sqalloc.h.
#include "sqalloc.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define SQ_POOL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SQ_POOL_DISABLED 1
#endif
#endif

#ifndef SQ_POOL_DISABLED
namespace {

constexpr size_t kGranule = 8;
constexpr size_t kMaxPooled = 256;  // larger blocks go to the general allocator
constexpr size_t kSlabBytes = 64 * 1024;
constexpr size_t kClasses = kMaxPooled / kGranule;

struct FreeBlock {
	FreeBlock *next;
};

struct Slab {
	Slab *next;
};

struct Pool {
	FreeBlock *free[kClasses] = {};
	char *bump = nullptr;  // unused room of the newest slab
	char *bumpEnd = nullptr;
	Slab *slabs = nullptr;  // never freed: objects may outlive their thread's pool (the process ends)
};

thread_local Pool t_pool;

size_t classOf(size_t size) { return (size + kGranule - 1) / kGranule - 1; }

} // namespace
#endif

void *sqPoolAlloc(size_t size) {
#ifndef SQ_POOL_DISABLED
	if (size > 0 && size <= kMaxPooled) {
		Pool &pool = t_pool;
		const size_t c = classOf(size);
		if (FreeBlock *b = pool.free[c]) {
			pool.free[c] = b->next;
			return b;
		}
		const size_t bytes = (c + 1) * kGranule;
		if (pool.bump + bytes > pool.bumpEnd || !pool.bump) {
			// the rest of the old slab stays unused: at most one block of each size per slab
			void *mem = std::malloc(kSlabBytes);
			if (!mem) throw std::bad_alloc();
			Slab *s = static_cast<Slab *>(mem);
			s->next = pool.slabs;
			pool.slabs = s;
			pool.bump = static_cast<char *>(mem) + sizeof(Slab) + (kGranule - sizeof(Slab) % kGranule) % kGranule;
			pool.bumpEnd = static_cast<char *>(mem) + kSlabBytes;
		}
		void *p = pool.bump;
		pool.bump += bytes;
		return p;
	}
#endif
	return ::operator new(size);
}

void sqPoolFree(void *p, size_t size) {
	if (!p) return;
#ifndef SQ_POOL_DISABLED
	if (size > 0 && size <= kMaxPooled) {
		Pool &pool = t_pool;
		const size_t c = classOf(size);
		FreeBlock *b = static_cast<FreeBlock *>(p);
		b->next = pool.free[c];
		pool.free[c] = b;
		return;
	}
#endif
	::operator delete(p);
}
