// Internal object model: reference-counted values, strings, tables, arrays, closures, classes.
#pragma once
#include "sqalloc.h"
#include "squirrel.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

struct SQSharedState;
struct SQWeakRef;

// Memory accounting for sq_setmemorylimit: strings, table nodes and array
// storage are charged to their shared state. While a script runs on a state
// with a limit, a charge beyond it throws std::bad_alloc, which the VM turns
// into the script error "out of memory" as it does a failed allocation.
void sqMemCharge(SQSharedState *ss, size_t bytes);
void sqMemRelease(SQSharedState *ss, size_t bytes);

template <class T> struct SQChargedAllocator {
	using value_type = T;
	SQSharedState *_ss = nullptr;  // null: not charged
	SQChargedAllocator() = default;
	explicit SQChargedAllocator(SQSharedState *ss) : _ss(ss) {}
	template <class U> SQChargedAllocator(const SQChargedAllocator<U> &o) : _ss(o._ss) {}
	T *allocate(size_t n) {
		sqMemCharge(_ss, n * sizeof(T));
		try {
			return std::allocator<T>().allocate(n);
		} catch (...) {
			sqMemRelease(_ss, n * sizeof(T));
			throw;
		}
	}
	void deallocate(T *p, size_t n) {
		sqMemRelease(_ss, n * sizeof(T));
		std::allocator<T>().deallocate(p, n);
	}
	template <class U> bool operator==(const SQChargedAllocator<U> &o) const { return _ss == o._ss; }
};

// Every heap value. Release() frees the object when the count drops to zero. Fields are laid out so
// that a collectable object's header takes 40 bytes: scripts hold millions of small objects.
struct SQRefCounted {
	uint32_t _uiRef = 0;
	SQObjectType _otype = OT_NULL;  // set for collectable objects
	SQWeakRef *_weakref = nullptr;
	virtual ~SQRefCounted() {}
	// Heap values come from the small-object pool (a virtual destructor passes the object's real size).
	static void *operator new(size_t size) { return sqPoolAlloc(size); }
	static void *operator new(size_t, void *where) { return where; }
	static void operator delete(void *p, size_t size) { sqPoolFree(p, size); }
	virtual void Release() = 0;
	SQWeakRef *GetWeakRef(SQObjectType type);
	void NullWeakRef();
};

// Frees objects whose count reached zero; nested frees are queued so long chains never recurse deeply.
void sqReleaseZero(SQRefCounted *o);

#define _sqtype(o) ((o)._type)
#define _integer(o) ((o)._unVal.nInteger)
#define _float(o) ((o)._unVal.fFloat)
#define _string(o) ((o)._unVal.pString)
#define _table(o) ((o)._unVal.pTable)
#define _array(o) ((o)._unVal.pArray)
#define _closure(o) ((o)._unVal.pClosure)
#define _nativeclosure(o) ((o)._unVal.pNativeClosure)
#define _generator(o) ((o)._unVal.pGenerator)
#define _userdata(o) ((o)._unVal.pUserData)
#define _userpointer(o) ((o)._unVal.pUserPointer)
#define _thread(o) ((o)._unVal.pThread)
#define _funcproto(o) ((o)._unVal.pFunctionProto)
#define _class(o) ((o)._unVal.pClass)
#define _instance(o) ((o)._unVal.pInstance)
#define _delegable(o) ((o)._unVal.pDelegable)
#define _weakref(o) ((o)._unVal.pWeakRef)
#define _outer(o) ((o)._unVal.pOuter)
#define _refcounted(o) ((o)._unVal.pRefCounted)
#define _rawval(o) ((o)._unVal.raw)
#define _stringval(o) (_string(o)->_val)
#define tofloat(o) ((_sqtype(o) == OT_INTEGER) ? (SQFloat)_integer(o) : _float(o))
// Float to integer without undefined behaviour: truncates toward zero; NaN and values out of range give
// INT64_MIN, as the x86 conversion does.
inline SQInteger sqFloatToInt(SQFloat f) {
	if (!(f < 9.2233720368547758e18f && f >= -9.2233720368547758e18f)) return INT64_MIN;
	return (SQInteger)f;
}
#define tointeger(o) ((_sqtype(o) == OT_FLOAT) ? sqFloatToInt(_float(o)) : _integer(o))

// The VM's hot paths copy and release values constantly; these must be inlined even in its huge
// dispatch function, where the compiler's own heuristics give up.
#define SQ_FORCEINLINE inline __attribute__((always_inline))

SQ_FORCEINLINE void sqAddRef(const SQObject &o) {
	if (ISREFCOUNTED(o._type)) o._unVal.pRefCounted->_uiRef++;
}
SQ_FORCEINLINE void sqRelease(SQObjectType t, SQObjectValue v) {
	if (ISREFCOUNTED(t) && --v.pRefCounted->_uiRef == 0) sqReleaseZero(v.pRefCounted);
}

// The value word of a float: its bits in the low half, the rest zero. Written as one 8-byte store, so a
// copy of the whole word that follows soon after is forwarded from the store buffer (a 4-byte store of the
// float after zeroing the word makes such a copy wait until both stores have reached the cache).
SQ_FORCEINLINE SQRawObjectVal sqFloatWord(SQFloat f) {
	uint32_t bits;
	memcpy(&bits, &f, sizeof bits);
	return bits;
}

struct SQObjectPtr : public SQObject {
	SQ_FORCEINLINE SQObjectPtr() { _type = OT_NULL; _unVal.raw = 0; }
	SQ_FORCEINLINE SQObjectPtr(const SQObjectPtr &o) { _type = o._type; _unVal = o._unVal; sqAddRef(*this); }
	SQ_FORCEINLINE SQObjectPtr(SQObjectPtr &&o) noexcept { _type = o._type; _unVal = o._unVal; o._type = OT_NULL; o._unVal.raw = 0; }
	SQ_FORCEINLINE SQObjectPtr(const SQObject &o) { _type = o._type; _unVal = o._unVal; sqAddRef(*this); }
	SQ_FORCEINLINE explicit SQObjectPtr(SQObjectType t, SQRefCounted *p) { _type = t; _unVal.raw = 0; _unVal.pRefCounted = p; sqAddRef(*this); }
	SQ_FORCEINLINE SQObjectPtr(SQInteger i) { _type = OT_INTEGER; _unVal.nInteger = i; }
	SQ_FORCEINLINE SQObjectPtr(int i) { _type = OT_INTEGER; _unVal.nInteger = i; }
	SQ_FORCEINLINE SQObjectPtr(SQFloat f) { _type = OT_FLOAT; _unVal.raw = sqFloatWord(f); }
	SQ_FORCEINLINE SQObjectPtr(bool b) { _type = OT_BOOL; _unVal.nInteger = b ? 1 : 0; }
	SQ_FORCEINLINE SQObjectPtr(SQUserPointer p) { _type = OT_USERPOINTER; _unVal.raw = 0; _unVal.pUserPointer = p; }
	SQObjectPtr(struct SQString *p);
	SQObjectPtr(struct SQTable *p);
	SQObjectPtr(struct SQArray *p);
	SQObjectPtr(struct SQClosure *p);
	SQObjectPtr(struct SQNativeClosure *p);
	SQObjectPtr(struct SQGenerator *p);
	SQObjectPtr(struct SQClass *p);
	SQObjectPtr(struct SQInstance *p);
	SQObjectPtr(struct SQUserData *p);
	SQObjectPtr(struct SQFunctionProto *p);
	SQObjectPtr(struct SQWeakRef *p);
	SQObjectPtr(struct SQOuter *p);
	SQObjectPtr(struct SQVM *p);
	SQ_FORCEINLINE ~SQObjectPtr() { sqRelease(_type, _unVal); }
	SQ_FORCEINLINE SQObjectPtr &operator=(const SQObjectPtr &o) {
		SQObjectType t = _type; SQObjectValue v = _unVal;
		_type = o._type; _unVal = o._unVal; sqAddRef(*this);
		sqRelease(t, v);
		return *this;
	}
	SQ_FORCEINLINE SQObjectPtr &operator=(SQObjectPtr &&o) noexcept {
		if (this == &o) return *this;
		SQObjectType t = _type; SQObjectValue v = _unVal;
		_type = o._type; _unVal = o._unVal; o._type = OT_NULL; o._unVal.raw = 0;
		sqRelease(t, v);
		return *this;
	}
	SQ_FORCEINLINE SQObjectPtr &operator=(const SQObject &o) { return *this = SQObjectPtr(o); }
	SQ_FORCEINLINE SQObjectPtr &operator=(SQInteger i) { SQObjectType t = _type; SQObjectValue v = _unVal; _type = OT_INTEGER; _unVal.nInteger = i; sqRelease(t, v); return *this; }
	SQ_FORCEINLINE SQObjectPtr &operator=(SQFloat f) { SQObjectType t = _type; SQObjectValue v = _unVal; _type = OT_FLOAT; _unVal.raw = sqFloatWord(f); sqRelease(t, v); return *this; }
	SQ_FORCEINLINE SQObjectPtr &operator=(bool b) { SQObjectType t = _type; SQObjectValue v = _unVal; _type = OT_BOOL; _unVal.nInteger = b; sqRelease(t, v); return *this; }
	SQ_FORCEINLINE void Null() { SQObjectType t = _type; SQObjectValue v = _unVal; _type = OT_NULL; _unVal.raw = 0; sqRelease(t, v); }
};

inline bool sqIsFalse(const SQObject &o) {
	switch (o._type) {
	case OT_NULL: return true;
	case OT_INTEGER: case OT_BOOL: return o._unVal.nInteger == 0;
	case OT_FLOAT: return o._unVal.fFloat == 0.0f;
	default: return false;
	}
}

// Passes a strong reference held as a raw pointer to an EnumRefs callback.
inline void sqEnumRaw(SQObjectType t, SQRefCounted *p, void (*f)(SQObject &, void *), void *ud) {
	if (!p) return;
	SQObject o;
	o._type = t;
	o._unVal.raw = 0;
	o._unVal.pRefCounted = p;
	f(o, ud);
}

// Objects that can be part of reference cycles; they sit on the shared state's chain for the collector.
// The chain starts at a head object in the shared state, so every member has a _prev.
struct SQCollectable : public SQRefCounted {
	SQCollectable *_next = nullptr, *_prev = nullptr;
	void AddToChain(SQSharedState *ss);
	void RemoveFromChain();
	bool OnChain() const { return _prev != nullptr; }
	// Calls f on every strong reference this object holds.
	virtual void EnumRefs(void (*f)(SQObject &, void *), void *ud) = 0;
	// Drops every reference (used to break cycles).
	virtual void Finalize() = 0;
};

// The start of the collectable chain (never freed through it).
struct SQChainHead : public SQCollectable {
	void Release() override {}
	void EnumRefs(void (*)(SQObject &, void *), void *) override {}
	void Finalize() override {}
};

struct SQString : public SQRefCounted {
	SQSharedState *_ss;
	SQString *_nextstr;
	SQInteger _len;
	SQHash _hash;
	SQChar _val[1];
	static SQString *Create(SQSharedState *ss, const SQChar *s, SQInteger len = -1);
	void Release() override;
	// Bytes of a string of len characters: the header, the characters and the terminating zero, without
	// the padding after _val (a longer string then fits a smaller block of the small-object pool); never
	// less than the object itself, which its construction writes whole.
	static size_t Bytes(SQInteger len);
};
// offsetof on a class with a virtual table is conditionally supported; GCC and Clang give the plain
// layout offset (single inheritance, no virtual bases).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline size_t SQString::Bytes(SQInteger len) {
	const size_t bytes = offsetof(SQString, _val) + (size_t)len + 1;
	return bytes < sizeof(SQString) ? sizeof(SQString) : bytes;
}
#pragma GCC diagnostic pop

struct SQWeakRef : public SQRefCounted {
	SQObject _obj;
	void Release() override;
};

inline SQHash sqHashObj(const SQObject &o) {
	switch (o._type) {
	case OT_STRING: return o._unVal.pString->_hash;
	case OT_FLOAT: {
		uint32_t bits;
		memcpy(&bits, &o._unVal.fFloat, 4);
		return (SQHash)bits * 0x9E3779B97F4A7C15ULL + 7;
	}
	default: {
		SQHash x = (SQHash)o._unVal.raw;
		x ^= x >> 33;
		x *= 0xff51afd7ed558ccdULL;
		x ^= x >> 33;
		return x + (SQHash)(o._type & 0xff);
	}
	}
}

struct SQDelegable : public SQCollectable {
	struct SQTable *_delegate = nullptr;
	bool GetMetaMethod(struct SQVM *v, int mm, SQObjectPtr &res);
	bool SetDelegate(struct SQTable *t);
};

struct SQTable : public SQDelegable {
	struct Node { SQObjectPtr key, val; SQInt32 next; };
	Node *_nodes = nullptr;
	SQInt32 *_buckets = nullptr;
	SQInteger _cap = 0, _used = 0, _count = 0;
	SQSharedState *_chargedss = nullptr;  // charged for the node storage (kept past RemoveFromChain)
	static SQTable *Create(SQSharedState *ss, SQInteger cap);
	~SQTable();
	void Release() override;
	void EnumRefs(void (*f)(SQObject &, void *), void *ud) override;
	void Finalize() override;
	Node *FindNode(const SQObject &key) const {
		const SQInteger b = sqHashObj(key) & (_cap - 1);
		if (key._type == OT_FLOAT) {
			for (SQInt32 i = _buckets[b]; i >= 0; i = _nodes[i].next)
				if (_nodes[i].key._type == OT_FLOAT && _nodes[i].key._unVal.fFloat == key._unVal.fFloat) return &_nodes[i];
			return nullptr;
		}
		for (SQInt32 i = _buckets[b]; i >= 0; i = _nodes[i].next)
			if (_nodes[i].key._unVal.raw == key._unVal.raw && _nodes[i].key._type == key._type) return &_nodes[i];
		return nullptr;
	}
	bool Get(const SQObject &key, SQObjectPtr &val) const {
		Node *n = FindNode(key);
		if (!n) return false;
		val = n->val;
		return true;
	}
	bool Set(const SQObject &key, const SQObjectPtr &val) {  // only existing keys
		Node *n = FindNode(key);
		if (!n) return false;
		n->val = val;
		return true;
	}
	void NewSlot(const SQObject &key, const SQObjectPtr &val);
	bool Remove(const SQObject &key);
	void Clear();
	SQTable *Clone(SQSharedState *ss);
	// Iteration: returns the next used node index at or after idx, or -1.
	SQInteger Next(SQInteger idx) const;
	SQInteger CountUsed() const { return _count; }
	void Rehash(SQInteger newcap);
};

using SQValueVector = std::vector<SQObjectPtr, SQChargedAllocator<SQObjectPtr>>;

struct SQArray : public SQCollectable {
	explicit SQArray(SQSharedState *ss) : _values(SQChargedAllocator<SQObjectPtr>(ss)) {}
	SQValueVector _values;
	static SQArray *Create(SQSharedState *ss, SQInteger n);
	void Release() override;
	void EnumRefs(void (*f)(SQObject &, void *), void *ud) override;
	void Finalize() override;
	SQInteger Size() const { return (SQInteger)_values.size(); }
};

struct SQLocalVarInfo {
	SQObjectPtr _name;
	SQInteger _pos;
	SQInteger _start_op, _end_op;
};
struct SQOuterVarInfo {
	SQObjectPtr _name;
	SQInteger _src;    // register (local) or outer index in the parent
	bool _fromlocal;
	bool _byvalue = false;  // the local is never assigned after its declaration: closures copy its value
};

struct SQInstruction {
	uint8_t op;
	uint8_t k;
	uint16_t a;
	union {
		struct { uint16_t b, c; };
		int32_t sbx;
	};
};

struct SQFunctionProto : public SQRefCounted {
	SQObjectPtr _name, _sourcename;
	std::vector<SQInstruction> _code;
	std::vector<SQInt32> _lines;
	struct StmtLine { SQInt32 line, op; bool quiet; };  // quiet: not a line event of the debug hook
	std::vector<StmtLine> _stmtlines;  // where each new line of statements starts
	std::vector<SQObjectPtr> _literals;
	std::vector<SQObjectPtr> _functions;
	std::vector<SQOuterVarInfo> _outervalues;
	std::vector<SQLocalVarInfo> _localvarinfos;
	SQInteger _nparams = 0;   // including this (and vargv for varargs functions)
	SQInteger _ndefaults = 0; // trailing parameters with default values
	SQInteger _stacksize = 0;
	bool _varparams = false;
	bool _bgenerator = false;
	bool _debuginfo = false;  // compiled with debug info: the debug hook sees its lines
	void Release() override;
	SQInteger GetLine(SQInteger pc) const {
		if (_lines.empty()) return -1;
		if (pc < 0) pc = 0;
		if (pc >= (SQInteger)_lines.size()) pc = _lines.size() - 1;
		return _lines[pc];
	}
	// The line a stack frame reports for the instruction it will run next. The search is the one other
	// Squirrel 3 interpreters use: when that instruction starts a statement, it may report the line of
	// the statement before, depending on where the halving lands. Scripts that print their call stack
	// see the same lines as there.
	// The range of statement-line entries that start at instruction pc (usually none or one).
	std::pair<const StmtLine *, const StmtLine *> StmtLinesAt(SQInteger pc) const {
		const StmtLine *b = _stmtlines.data(), *e = b + _stmtlines.size();
		while (b < e && b->op < pc) {  // binary search for the first entry at or after pc
			const StmtLine *m = b + (e - b) / 2;
			if (m->op < pc) b = m + 1;
			else e = m;
		}
		const StmtLine *end = b, *last = _stmtlines.data() + _stmtlines.size();
		while (end < last && end->op == pc) end++;
		return {b, end};
	}
	// The line of the statement that instruction pc belongs to.
	SQInteger StmtLineAt(SQInteger pc) const {
		SQInteger line = GetLine(pc);
		for (const StmtLine &s : _stmtlines) {
			if (s.op > pc) break;
			line = s.line;
		}
		return line;
	}
	SQInteger GetFrameLine(SQInteger nextpc) const {
		SQInteger n = (SQInteger)_stmtlines.size();
		if (n == 0) return GetLine(nextpc - 1);
		SQInteger low = 0, high = n - 1, mid = 0;
		while (low <= high) {
			mid = low + ((high - low) >> 1);
			SQInteger op = _stmtlines[mid].op;
			if (op > nextpc) high = mid - 1;
			else if (op < nextpc) {
				if (mid < n - 1 && _stmtlines[mid + 1].op >= nextpc) break;
				low = mid + 1;
			} else break;
		}
		return _stmtlines[mid].line;
	}
};

struct SQOuter : public SQCollectable {
	struct SQVM *_vm = nullptr;  // while open: the VM whose stack holds the value
	SQInteger _idx = -1;         // while open: stack index
	SQObjectPtr _value;          // once closed
	SQOuter *_nextopen = nullptr;
	struct SQGenerator *_gen = nullptr;  // while parked in a suspended generator: _idx is relative to its saved frame
	void Release() override;
	void EnumRefs(void (*f)(SQObject &, void *), void *ud) override;
	void Finalize() override;
	SQObjectPtr &Ref();
};

// A list of values stored right after the object that owns it.
struct SQObjectSpan {
	SQObjectPtr *_p;
	SQInteger _n;
	SQObjectPtr *begin() const { return _p; }
	SQObjectPtr *end() const { return _p + _n; }
	SQInteger size() const { return _n; }
	SQObjectPtr &operator[](SQInteger i) const { return _p[i]; }
};

struct SQClass;
// A script function with its free variables (an SQOuter cell, or the value itself for a local captured
// by value) followed by its default parameter values, stored after the object itself: one allocation.
struct SQClosure : public SQCollectable {
	SQFunctionProto *_proto = nullptr;  // strong
	SQWeakRef *_env = nullptr;          // strong: weak reference to a bound 'this', or null
	SQClass *_base = nullptr;           // strong: base class of the class the method belongs to
	SQFunctionProto *Proto() const { return _proto; }
	SQObjectSpan Outers() const;
	static SQClosure *Create(SQSharedState *ss, SQFunctionProto *fp);
	void Release() override;
	void EnumRefs(void (*f)(SQObject &, void *), void *ud) override;
	void Finalize() override;
	void SetBase(SQClass *b);
	void SetEnv(SQWeakRef *w);
	// The bound 'this', or null when there is none or it has gone.
	const SQObject *BoundThis() const;
};

inline SQObjectSpan SQClosure::Outers() const {
	return {reinterpret_cast<SQObjectPtr *>(const_cast<SQClosure *>(this) + 1),
	        (SQInteger)_proto->_outervalues.size() + _proto->_ndefaults};
}
inline const SQObject *SQClosure::BoundThis() const {
	return (_env && _env->_obj._type != OT_NULL) ? &_env->_obj : nullptr;
}

struct SQNativeClosure : public SQCollectable {
	SQFUNCTION _function = nullptr;
	std::vector<SQObjectPtr> _outervalues;
	std::vector<SQInteger> _typecheck;
	SQInteger _nparamscheck = 0;
	SQObjectPtr _name;
	SQObjectPtr _env;
	static SQNativeClosure *Create(SQSharedState *ss, SQFUNCTION f, SQInteger nouters);
	void Release() override;
	void EnumRefs(void (*f)(SQObject &, void *), void *ud) override;
	void Finalize() override;
};

struct SQExceptionTrap {
	SQInteger _stackbase;   // frame base at trap time (absolute)
	SQInteger _callsdepth;  // number of call frames at trap time
	const SQInstruction *_ip;  // where to continue (the JMP to the catch block)
	SQInteger _extarget;    // register that receives the exception
};

enum SQGeneratorState { eRunning, eSuspended, eDead };
struct SQGenerator : public SQCollectable {
	SQObjectPtr _closure;
	std::vector<SQObjectPtr> _stack;  // saved frame while suspended
	std::vector<SQExceptionTrap> _etraps;
	SQInteger _pc = 0;
	SQGeneratorState _state = eSuspended;
	SQOuter *_parked = nullptr;  // free variables of the suspended frame, ascending slot order
	void CloseParked();
	static SQGenerator *Create(SQSharedState *ss, SQClosure *c);
	void Release() override;
	void EnumRefs(void (*f)(SQObject &, void *), void *ud) override;
	void Finalize() override;
};

enum SQMetaMethod {
	MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_UNM, MT_MODULO, MT_SET, MT_GET, MT_TYPEOF, MT_NEXTI, MT_CMP, MT_CALL,
	MT_CLONED, MT_NEWSLOT, MT_DELSLOT, MT_TOSTRING, MT_NEWMEMBER, MT_INHERITED, MT_LAST
};

struct SQClassMember {
	SQObjectPtr val;
	SQObjectPtr attrs;
};

// Member table values encode where the member lives: (index << 2) | kind.
enum { MEMBER_FIELD = 1, MEMBER_METHOD = 2 };

struct SQClass : public SQCollectable {
	SQClass *_base = nullptr;
	SQTable *_members = nullptr;
	std::vector<SQClassMember> _defaultvalues;
	std::vector<SQClassMember> _methods;
	SQObjectPtr _metamethods[MT_LAST];
	SQObjectPtr _attributes;
	SQObjectPtr _constructor;
	SQUserPointer _typetag = nullptr;
	SQRELEASEHOOK _hook = nullptr;
	SQInteger _udsize = 0;
	bool _locked = false;
	static SQClass *Create(SQSharedState *ss, SQClass *base);
	void Release() override;
	void EnumRefs(void (*f)(SQObject &, void *), void *ud) override;
	void Finalize() override;
	bool Get(const SQObject &key, SQObjectPtr &val) const;
	bool NewSlot(SQSharedState *ss, const SQObject &key, const SQObjectPtr &val, bool bstatic);
	bool GetAttributes(const SQObject &key, SQObjectPtr &out);
	bool SetAttributes(const SQObject &key, const SQObjectPtr &val);
	struct SQInstance *CreateInstance(SQSharedState *ss);
	SQInteger Next(const SQObject &refpos, SQObjectPtr &outkey, SQObjectPtr &outval);
};

struct SQInstance : public SQDelegable {
	SQClass *_class = nullptr;
	SQUserPointer _userpointer = nullptr;
	void *_udmem = nullptr;
	SQRELEASEHOOK _hook = nullptr;
	std::vector<SQObjectPtr> _values;
	void Release() override;
	void EnumRefs(void (*f)(SQObject &, void *), void *ud) override;
	void Finalize() override;
	bool Get(const SQObject &key, SQObjectPtr &val) const;
	bool Set(const SQObject &key, const SQObjectPtr &val);
	// The member key names (a field of this instance or a method of its class), or null: the VM's fast
	// paths read and write it in place instead of copying it through Get and Set.
	SQObjectPtr *Find(const SQObject &key) {
		const SQTable::Node *n = _class->_members->FindNode(key);
		if (!n) return nullptr;
		const SQInteger e = _integer(n->val);
		return (e & 3) == MEMBER_FIELD ? &_values[e >> 2] : &_class->_methods[e >> 2].val;
	}
	SQObjectPtr *FindField(const SQObject &key) {
		const SQTable::Node *n = _class->_members->FindNode(key);
		if (!n || (_integer(n->val) & 3) != MEMBER_FIELD) return nullptr;
		return &_values[_integer(n->val) >> 2];
	}
	bool GetMetaMethod(int mm, SQObjectPtr &res) const {
		if (_sqtype(_class->_metamethods[mm]) != OT_NULL) { res = _class->_metamethods[mm]; return true; }
		return false;
	}
	bool InstanceOf(SQClass *c) const {
		for (SQClass *p = _class; p; p = p->_base) if (p == c) return true;
		return false;
	}
};

struct SQUserData : public SQDelegable {
	SQInteger _size = 0;
	SQRELEASEHOOK _hook = nullptr;
	SQUserPointer _typetag = nullptr;
	void *_data = nullptr;
	static SQUserData *Create(SQSharedState *ss, SQInteger size);
	void Release() override;
	void EnumRefs(void (*f)(SQObject &, void *), void *ud) override;
	void Finalize() override;
};

// Helpers shared by the VM, the API and the libraries.
const SQChar *sqTypeName(SQObjectType t);
const SQChar *sqRawTypeName(SQObjectType t);
bool sqObjEqualKey(const SQObject &a, const SQObject &b);
