// Object lifetimes: reference counting, interned strings, tables, arrays, closures, classes, instances.
#include "sqvm.h"
#include <new>
#include <unordered_map>

// Zeroes the whole union before storing the pointer, so the spare bytes are 0 for the raw-bit
// comparison in sqObjEqualKey. The new handle takes one reference.
#define IMPL_PTR_CTOR(T, OT) \
	SQObjectPtr::SQObjectPtr(T *p) { _type = OT; _unVal.raw = 0; _unVal.pRefCounted = p; sqAddRef(*this); }
IMPL_PTR_CTOR(SQString, OT_STRING)
IMPL_PTR_CTOR(SQTable, OT_TABLE)
IMPL_PTR_CTOR(SQArray, OT_ARRAY)
IMPL_PTR_CTOR(SQClosure, OT_CLOSURE)
IMPL_PTR_CTOR(SQNativeClosure, OT_NATIVECLOSURE)
IMPL_PTR_CTOR(SQGenerator, OT_GENERATOR)
IMPL_PTR_CTOR(SQClass, OT_CLASS)
IMPL_PTR_CTOR(SQInstance, OT_INSTANCE)
IMPL_PTR_CTOR(SQUserData, OT_USERDATA)
IMPL_PTR_CTOR(SQFunctionProto, OT_FUNCPROTO)
IMPL_PTR_CTOR(SQWeakRef, OT_WEAKREF)
IMPL_PTR_CTOR(SQOuter, OT_OUTER)
IMPL_PTR_CTOR(SQVM, OT_THREAD)

// ---------------------------------------------------------------- release queue
// Never destroyed: a machine may be closed from a static destructor of the
// program (or while exit() runs them), after this unit's own would have run.
static std::vector<SQRefCounted *> &g_pending = *new std::vector<SQRefCounted *>;
static bool g_releasing = false;

// Releases an object whose count reached zero. While a release is running, further objects
// reaching zero through here are only queued. The outermost call then releases them one at a time,
// latest first, so long chains of nested objects are freed without deep recursion.
void sqReleaseZero(SQRefCounted *o) {
	if (g_releasing) {
		g_pending.push_back(o);
		return;
	}
	g_releasing = true;
	o->Release();
	while (!g_pending.empty()) {
		SQRefCounted *p = g_pending.back();
		g_pending.pop_back();
		p->Release();
	}
	g_releasing = false;
}

// Creates the object's single weak reference on the first request and returns that same one
// afterwards.
SQWeakRef *SQRefCounted::GetWeakRef(SQObjectType type) {
	if (!_weakref) {
		_weakref = new SQWeakRef();
		_weakref->_obj._type = type;
		_weakref->_obj._unVal.raw = 0;
		_weakref->_obj._unVal.pRefCounted = this;
	}
	return _weakref;
}

// The weak reference outlives the object for its holders, but from now on it reads as null.
void SQRefCounted::NullWeakRef() {
	if (_weakref) {
		_weakref->_obj._type = OT_NULL;
		_weakref->_obj._unVal.raw = 0;
		_weakref = nullptr;
	}
}

// If the target is still alive, this clears the target's back pointer, so the target never reaches
// the deleted weak reference.
void SQWeakRef::Release() {
	NullWeakRef();
	if (ISREFCOUNTED(_obj._type)) _obj._unVal.pRefCounted->_weakref = nullptr;
	delete this;
}

// ---------------------------------------------------------------- collectable chain
void SQCollectable::AddToChain(SQSharedState *ss) {
	SQCollectable *head = &ss->_gchead;
	_prev = head;
	_next = head->_next;
	if (_next) _next->_prev = this;
	head->_next = this;
}

// A null _prev marks an object that is off the chain, so a second call does nothing.
void SQCollectable::RemoveFromChain() {
	if (!_prev) return;
	_prev->_next = _next;
	if (_next) _next->_prev = _prev;
	_next = _prev = nullptr;
}

// ---------------------------------------------------------------- strings
static SQHash hashString(const SQChar *s, SQInteger len) {
	// long strings hash a sample of their bytes so building them stays linear
	SQHash h = 1469598103934665603ULL ^ (SQHash)len;
	// Length 63 or less hashes every byte. Length 200 gives step 4, so 50 bytes are mixed in,
	// along with the length in the starting value.
	SQInteger step = (len >> 6) + 1;
	for (SQInteger i = 0; i < len; i += step) h = (h ^ (unsigned char)s[i]) * 1099511628211ULL;
	return h;
}

// Throws std::bad_alloc only when a limit is set and script code is running (_execdepth > 0), and
// lets usage exceed the limit by up to _memheadroom. Example: limit 1000, headroom 100 and 1050
// used: a 40-byte charge passes and a 60-byte one throws.
void sqMemCharge(SQSharedState *ss, size_t bytes) {
	if (!ss) return;
	if (ss->_memlimit && ss->_execdepth > 0 && ss->_memused + bytes > ss->_memlimit + ss->_memheadroom)
		throw std::bad_alloc();
	ss->_memused += bytes;
}

// Clamps at zero instead of letting the counter wrap.
void sqMemRelease(SQSharedState *ss, size_t bytes) {
	if (ss) ss->_memused -= bytes < ss->_memused ? bytes : ss->_memused;
}

// A negative len means s is NUL-terminated. Otherwise s may contain zero bytes, which memcmp and
// the stored length preserve.
SQString *SQString::Create(SQSharedState *ss, const SQChar *s, SQInteger len) {
	if (len < 0) len = (SQInteger)strlen(s);
	return ss->FindOrAddString(s, len, hashString(s, len));
}

// Interns strings, so equal text always yields the same SQString, and keys and metamethod names
// can be compared by pointer. _strcap stays a power of two for the bucket mask.
SQString *SQSharedState::FindOrAddString(const SQChar *s, SQInteger len, SQHash h) {
	SQInteger b = h & (_strcap - 1);
	for (SQString *p = _strings[b]; p; p = p->_nextstr)
		if (p->_hash == h && p->_len == len && memcmp(p->_val, s, len) == 0) return p;
	// The bytes are charged before allocation and refunded if the pool throws, so _memused matches
	// the live strings.
	const size_t bytes = SQString::Bytes(len);
	sqMemCharge(this, bytes);
	void *mem;
	try {
		mem = sqPoolAlloc(bytes);
	} catch (...) {
		sqMemRelease(this, bytes);
		throw;
	}
	SQString *str = new (mem) SQString();
	str->_ss = this;
	str->_len = len;
	str->_hash = h;
	if (len) memcpy(str->_val, s, len);
	str->_val[len] = 0;
	str->_nextstr = _strings[b];
	_strings[b] = str;
	_strcount++;
	// Keeps the count at or below the bucket count. With 4 buckets, the 5th string doubles the
	// table to 8, and every chain is relinked by its stored hash.
	if (_strcount > _strcap) {
		SQInteger ncap = _strcap * 2;
		SQString **nb = (SQString **)calloc(ncap, sizeof(SQString *));
		for (SQInteger i = 0; i < _strcap; i++) {
			SQString *p = _strings[i];
			while (p) {
				SQString *nx = p->_nextstr;
				SQInteger nbk = p->_hash & (ncap - 1);
				p->_nextstr = nb[nbk];
				nb[nbk] = p;
				p = nx;
			}
		}
		free(_strings);
		_strings = nb;
		_strcap = ncap;
	}
	return str;
}

void SQSharedState::RemoveString(SQString *s) {
	SQInteger b = s->_hash & (_strcap - 1);
	SQString **pp = &_strings[b];
	while (*pp) {
		if (*pp == s) {
			*pp = s->_nextstr;
			_strcount--;
			return;
		}
		pp = &(*pp)->_nextstr;
	}
}

// The string is removed from the intern table before it is destroyed, so a lookup never returns
// it. It is freed with the same byte count that was charged.
void SQString::Release() {
	NullWeakRef();
	_ss->RemoveString(this);
	const size_t bytes = Bytes(_len);
	sqMemRelease(_ss, bytes);
	this->~SQString();
	sqPoolFree(this, bytes);
}

SQObjectPtr SQSharedState::Str(const SQChar *s, SQInteger len) { return SQObjectPtr(SQString::Create(this, s, len)); }

// Returns a buffer of at least size+1 chars, grown with half again as spare (size 10 gives 16) and
// never shrunk. A later call that grows it invalidates the pointer.
SQChar *SQSharedState::GetScratchPad(SQInteger size) {
	if (size < 0) size = 0;
	if ((SQInteger)_scratchpad.size() < size + 1) _scratchpad.resize(size + 1 + size / 2);
	if (_scratchpad.empty()) _scratchpad.resize(16);
	return _scratchpad.data();
}

// ---------------------------------------------------------------- hashing
bool sqObjEqualKey(const SQObject &a, const SQObject &b) {
	if (a._type != b._type) return false;
	if (a._type == OT_FLOAT) return a._unVal.fFloat == b._unVal.fFloat;
	return a._unVal.raw == b._unVal.raw;
}

// ---------------------------------------------------------------- tables
SQTable *SQTable::Create(SQSharedState *ss, SQInteger cap) {
	SQTable *t = new SQTable();
	t->_chargedss = ss;
	SQInteger c = 4;
	while (c < cap) c <<= 1;
	t->Rehash(c);
	t->_otype = OT_TABLE;
	t->AddToChain(ss);
	return t;
}

SQTable::~SQTable() {
	sqMemRelease(_chargedss, size_t(_cap) * (sizeof(Node) + sizeof(SQInt32)));
	delete[] _nodes;
	free(_buckets);
}

// Nodes stay in insertion order, and removed entries remain as null-key holes. Rehashing copies
// the live entries in order, so holes are dropped and iteration order is kept. The new size is
// charged first, so a refused charge leaves the table unchanged.
void SQTable::Rehash(SQInteger newcap) {
	Node *old = _nodes;
	SQInteger oldused = _used;
	sqMemCharge(_chargedss, size_t(newcap) * (sizeof(Node) + sizeof(SQInt32)));
	try {
		_nodes = new Node[newcap];
	} catch (...) {
		sqMemRelease(_chargedss, size_t(newcap) * (sizeof(Node) + sizeof(SQInt32)));
		throw;
	}
	sqMemRelease(_chargedss, size_t(_cap) * (sizeof(Node) + sizeof(SQInt32)));
	free(_buckets);
	_buckets = (SQInt32 *)malloc(sizeof(SQInt32) * newcap);
	for (SQInteger i = 0; i < newcap; i++) _buckets[i] = -1;
	_cap = newcap;
	_used = 0;
	_count = 0;
	if (old) {
		for (SQInteger i = 0; i < oldused; i++) {
			if (old[i].key._type == OT_NULL) continue;
			Node &n = _nodes[_used];
			n.key = std::move(old[i].key);
			n.val = std::move(old[i].val);
			SQInteger b = sqHashObj(n.key) & (_cap - 1);
			n.next = _buckets[b];
			_buckets[b] = (SQInt32)_used;
			_used++;
			_count++;
		}
		delete[] old;
	}
}

// An existing key is overwritten in place. When every slot is used, holes included, the table
// doubles if at least half the slots are live. Otherwise it rehashes at the same size to reclaim
// holes: capacity 8 with 3 live keys stays at 8.
void SQTable::NewSlot(const SQObject &key, const SQObjectPtr &val) {
	Node *n = FindNode(key);
	if (n) {
		n->val = val;
		return;
	}
	// key and val may live in nodes that Rehash moves
	SQObjectPtr k(key), v(val);
	if (_used >= _cap) Rehash(_count * 2 >= _cap ? _cap * 2 : _cap);
	Node &nn = _nodes[_used];
	nn.key = std::move(k);
	nn.val = std::move(v);
	SQInteger b = sqHashObj(nn.key) & (_cap - 1);
	nn.next = _buckets[b];
	_buckets[b] = (SQInt32)_used;
	_used++;
	_count++;
}

// The node stays as a hole until the next rehash. The key and value go into locals released on
// return, after the chain is relinked, so whatever their release triggers sees a consistent table.
bool SQTable::Remove(const SQObject &key) {
	SQInteger b = sqHashObj(key) & (_cap - 1);
	SQInt32 *pp = &_buckets[b];
	while (*pp >= 0) {
		Node &n = _nodes[*pp];
		if (sqObjEqualKey(n.key, key)) {
			*pp = n.next;
			n.next = -1;
			SQObjectPtr k(std::move(n.key)), v(std::move(n.val));
			n.key.Null();
			n.val.Null();
			_count--;
			return true;
		}
		pp = &n.next;
	}
	return false;
}

void SQTable::Clear() {
	Node *old = _nodes;
	SQInteger oldused = _used;
	// Nulling _nodes keeps Rehash from moving the old entries into the new array.
	_nodes = nullptr;
	Rehash(4);
	// release old contents after the table is consistent again
	for (SQInteger i = 0; i < oldused; i++) {
		old[i].key.Null();
		old[i].val.Null();
	}
	delete[] old;
}

// Iteration cursor over node slots. It returns the first live slot at or after idx, or -1; a
// negative idx starts at 0.
SQInteger SQTable::Next(SQInteger idx) const {
	if (idx < 0) idx = 0;
	for (; idx < _used; idx++)
		if (_nodes[idx].key._type != OT_NULL) return idx;
	return -1;
}

SQTable *SQTable::Clone(SQSharedState *ss) {
	SQTable *t = Create(ss, _count);
	for (SQInteger i = 0; i < _used; i++)
		if (_nodes[i].key._type != OT_NULL) t->NewSlot(_nodes[i].key, _nodes[i].val);
	t->SetDelegate(_delegate);
	return t;
}

// The delegate is handed to a temporary handle before the table's own count is dropped, so its
// last reference goes through the normal release path when the handle ends.
void SQTable::Release() {
	NullWeakRef();
	RemoveFromChain();
	if (_delegate) {
		SQObjectPtr d(_delegate);
		_delegate->_uiRef--;
		_delegate = nullptr;
	}
	delete this;
}

// Reports every reference the table holds to the collector. A reference left out makes its target
// look held from outside, so cycles through it are never freed.
void SQTable::EnumRefs(void (*f)(SQObject &, void *), void *ud) {
	for (SQInteger i = 0; i < _used; i++) {
		if (_nodes[i].key._type == OT_NULL) continue;
		f(_nodes[i].key, ud);
		f(_nodes[i].val, ud);
	}
	sqEnumRaw(OT_TABLE, _delegate, f, ud);
}

void SQTable::Finalize() {
	SetDelegate(nullptr);
	Clear();
}

// Refuses a delegate chain that loops back: if b delegates to a, a.SetDelegate(b) returns false.
// The new delegate gains its reference before the old one loses its own, so setting the current
// delegate again never frees it.
bool SQDelegable::SetDelegate(SQTable *t) {
	for (SQTable *p = t; p; p = p->_delegate)
		if ((SQDelegable *)p == this) return false;
	if (t) t->_uiRef++;
	SQTable *old = _delegate;
	_delegate = t;
	if (old) sqRelease(OT_TABLE, SQObjectValue{.pTable = old});
	return true;
}

// ---------------------------------------------------------------- arrays
SQArray *SQArray::Create(SQSharedState *ss, SQInteger n) {
	SQArray *a = new SQArray(ss);
	try {
		a->_values.resize(n);
	} catch (...) {
		delete a;
		throw;
	}
	a->_otype = OT_ARRAY;
	a->AddToChain(ss);
	return a;
}
void SQArray::Release() {
	NullWeakRef();
	RemoveFromChain();
	delete this;
}
void SQArray::EnumRefs(void (*f)(SQObject &, void *), void *ud) {
	for (auto &v : _values) f(v, ud);
}
// The elements are swapped into a temporary and released when it ends, after _values is already
// empty.
void SQArray::Finalize() {
	SQValueVector tmp(_values.get_allocator());
	tmp.swap(_values);
}

// ---------------------------------------------------------------- functions and closures
void SQFunctionProto::Release() { delete this; }

// The closure and its values share one pool block: the SQClosure, then the free variables, then
// the default values, each constructed in place. The prototype gains a reference that the closure
// holds until it is released.
SQClosure *SQClosure::Create(SQSharedState *ss, SQFunctionProto *fp) {
	const size_t nvalues = fp->_outervalues.size() + (size_t)fp->_ndefaults;  // free variables, then default values
	void *mem = sqPoolAlloc(sizeof(SQClosure) + nvalues * sizeof(SQObjectPtr));
	SQClosure *c = new (mem) SQClosure();
	SQObjectPtr *values = reinterpret_cast<SQObjectPtr *>(c + 1);
	for (size_t i = 0; i < nvalues; i++) new (&values[i]) SQObjectPtr();
	fp->_uiRef++;
	c->_proto = fp;
	c->_otype = OT_CLOSURE;
	c->AddToChain(ss);
	return c;
}
// The new class gains its reference before the old one is released, so assigning the same class
// again never frees it in between; SetEnv follows the same order.
void SQClosure::SetBase(SQClass *b) {
	if (b) b->_uiRef++;
	SQClass *old = _base;
	_base = b;
	if (old) sqRelease(OT_CLASS, SQObjectValue{.pClass = old});
}
void SQClosure::SetEnv(SQWeakRef *w) {
	if (w) w->_uiRef++;
	SQWeakRef *old = _env;
	_env = w;
	if (old) sqRelease(OT_WEAKREF, SQObjectValue{.pWeakRef = old});
}
// Values are destroyed and the block is freed with the byte count used in Create. The prototype
// pointer is saved first and released last.
void SQClosure::Release() {
	NullWeakRef();
	RemoveFromChain();
	SetBase(nullptr);
	SetEnv(nullptr);
	const SQObjectSpan values = Outers();
	for (SQObjectPtr &o : values) o.~SQObjectPtr();
	SQFunctionProto *fp = _proto;
	const size_t bytes = sizeof(SQClosure) + (size_t)values.size() * sizeof(SQObjectPtr);
	this->~SQClosure();
	sqPoolFree(this, bytes);
	sqRelease(OT_FUNCPROTO, SQObjectValue{.pFunctionProto = fp});
}
void SQClosure::EnumRefs(void (*f)(SQObject &, void *), void *ud) {
	for (SQObjectPtr &o : Outers()) f(o, ud);
	sqEnumRaw(OT_WEAKREF, _env, f, ud);
	sqEnumRaw(OT_CLASS, _base, f, ud);
}
void SQClosure::Finalize() {
	for (SQObjectPtr &o : Outers()) o.Null();
	SetEnv(nullptr);
	SetBase(nullptr);
}

SQNativeClosure *SQNativeClosure::Create(SQSharedState *ss, SQFUNCTION fn, SQInteger nouters) {
	SQNativeClosure *c = new SQNativeClosure();
	c->_function = fn;
	c->_outervalues.resize(nouters);
	c->_otype = OT_NATIVECLOSURE;
	c->AddToChain(ss);
	return c;
}
void SQNativeClosure::Release() {
	NullWeakRef();
	RemoveFromChain();
	delete this;
}
void SQNativeClosure::EnumRefs(void (*f)(SQObject &, void *), void *ud) {
	for (auto &o : _outervalues) f(o, ud);
	f(_env, ud);
}
void SQNativeClosure::Finalize() {
	for (auto &o : _outervalues) o.Null();
	_env.Null();
}

// A non-negative _idx means the outer is still open over a stack slot and listed on its
// generator's parked list or on the VM's open list. It is unlinked so the list never holds a freed
// outer.
void SQOuter::Release() {
	NullWeakRef();
	RemoveFromChain();
	if (_idx >= 0 && _gen) {
		SQOuter **pp = &_gen->_parked;
		while (*pp) {
			if (*pp == this) { *pp = _nextopen; break; }
			pp = &(*pp)->_nextopen;
		}
	} else if (_idx >= 0 && _vm) {
		// still open: unlink from the VM's open list
		SQOuter **pp = &_vm->_openouters;
		while (*pp) {
			if (*pp == this) { *pp = _nextopen; break; }
			pp = &(*pp)->_nextopen;
		}
	}
	delete this;
}
void SQOuter::EnumRefs(void (*f)(SQObject &, void *), void *ud) { f(_value, ud); }
void SQOuter::Finalize() { _value.Null(); }
// A closed outer (_idx < 0) holds its own value, while an open one reads the live stack slot.
SQObjectPtr &SQOuter::Ref() {
	if (_idx < 0) return _value;
	return _gen ? _gen->_stack[_idx] : _vm->_stack[_idx];
}

// Closes each parked outer by copying its slot into _value. A slot past the end of the stack
// leaves _value unchanged.
void SQGenerator::CloseParked() {
	while (_parked) {
		SQOuter *o = _parked;
		_parked = o->_nextopen;
		if (o->_idx < (SQInteger)_stack.size()) o->_value = _stack[o->_idx];
		o->_idx = -1;
		o->_gen = nullptr;
		o->_nextopen = nullptr;
	}
}

SQGenerator *SQGenerator::Create(SQSharedState *ss, SQClosure *c) {
	SQGenerator *g = new SQGenerator();
	g->_closure = SQObjectPtr(c);
	g->_otype = OT_GENERATOR;
	g->AddToChain(ss);
	return g;
}
void SQGenerator::Release() {
	NullWeakRef();
	RemoveFromChain();
	CloseParked();
	delete this;
}
void SQGenerator::EnumRefs(void (*f)(SQObject &, void *), void *ud) {
	f(_closure, ud);
	for (auto &o : _stack) f(o, ud);
}
// Parked outers are closed before the stack is emptied, so they keep their values.
void SQGenerator::Finalize() {
	CloseParked();
	_closure.Null();
	std::vector<SQObjectPtr> tmp;
	tmp.swap(_stack);
	_state = eDead;
}

// ---------------------------------------------------------------- classes and instances
SQClass *SQClass::Create(SQSharedState *ss, SQClass *base) {
	SQClass *c = new SQClass();
	c->_otype = OT_CLASS;
	c->_base = base;
	c->_members = base ? base->_members->Clone(ss) : SQTable::Create(ss, 0);
	c->_members->_uiRef++;
	if (base) {
		base->_uiRef++;
		c->_defaultvalues = base->_defaultvalues;
		c->_methods = base->_methods;
		for (int i = 0; i < MT_LAST; i++) c->_metamethods[i] = base->_metamethods[i];
		c->_constructor = base->_constructor;
		c->_typetag = base->_typetag;
		c->_udsize = base->_udsize;
		c->_hook = base->_hook;
	}
	c->AddToChain(ss);
	return c;
}

void SQClass::Release() {
	NullWeakRef();
	RemoveFromChain();
	if (_members) sqRelease(OT_TABLE, SQObjectValue{.pTable = _members});
	if (_base) sqRelease(OT_CLASS, SQObjectValue{.pClass = _base});
	delete this;
}

void SQClass::EnumRefs(void (*f)(SQObject &, void *), void *ud) {
	SQObject o;
	o._unVal.raw = 0;
	if (_members) { o._type = OT_TABLE; o._unVal.pTable = _members; f(o, ud); }
	if (_base) { o._type = OT_CLASS; o._unVal.raw = 0; o._unVal.pClass = _base; f(o, ud); }
	for (auto &m : _defaultvalues) { f(m.val, ud); f(m.attrs, ud); }
	for (auto &m : _methods) { f(m.val, ud); f(m.attrs, ud); }
	for (auto &m : _metamethods) f(m, ud);
	f(_attributes, ud);
	f(_constructor, ud);
}

// Drops every owned reference so that cycles break. _base is cleared before it is released.
void SQClass::Finalize() {
	_defaultvalues.clear();
	_methods.clear();
	for (auto &m : _metamethods) m.Null();
	_attributes.Null();
	_constructor.Null();
	if (_base) {
		SQClass *b = _base;
		_base = nullptr;
		sqRelease(OT_CLASS, SQObjectValue{.pClass = b});
	}
	if (_members) _members->Clear();
}

// Member entries hold an integer with the member kind in its low two bits and the index above
// them: e = 9 means kind 1 at index 2. Fields read the class's default value.
bool SQClass::Get(const SQObject &key, SQObjectPtr &val) const {
	SQTable::Node *n = _members->FindNode(key);
	if (!n) return false;
	SQInteger e = _integer(n->val);
	if ((e & 3) == MEMBER_FIELD) val = _defaultvalues[e >> 2].val;
	else val = _methods[e >> 2].val;
	return true;
}

static int metaMethodIndex(SQSharedState *ss, const SQObject &key) {
	if (key._type != OT_STRING) return -1;
	for (int i = 0; i < MT_LAST; i++)
		if (_string(ss->_metamethodnames[i]) == key._unVal.pString) return i;
	return -1;
}

// A key already present keeps its kind, so a field later assigned a function is still stored as a
// field. Static values go with the methods and are shared by the class, not copied per instance.
// Returns false only for a non-function on a locked class.
bool SQClass::NewSlot(SQSharedState *ss, const SQObject &key, const SQObjectPtr &val, bool bstatic) {
	bool isfunc = _sqtype(val) == OT_CLOSURE || _sqtype(val) == OT_NATIVECLOSURE;
	SQTable::Node *n = _members->FindNode(key);
	if (_locked && !isfunc) return false;  // once instantiated, only methods may be added or replaced
	// A closure without a base is given this class's base class.
	if (_sqtype(val) == OT_CLOSURE && !_closure(val)->_base) _closure(val)->SetBase(_base);
	// a function under a metamethod name (_add, _tostring, ...) is kept only as the metamethod:
	// it is not a member that '.', 'in', rawget or foreach can see
	int mm = metaMethodIndex(ss, key);
	if (mm >= 0 && isfunc) {
		_metamethods[mm] = val;
		return true;
	}
	// only a function is run as the constructor; any other value under that name is a plain member
	if (key._type == OT_STRING && key._unVal.pString == _string(ss->_constructorname))
		_constructor = isfunc ? val : SQObjectPtr();
	if (n) {
		SQInteger e = _integer(n->val);
		if ((e & 3) == MEMBER_FIELD) _defaultvalues[e >> 2].val = val;
		else _methods[e >> 2].val = val;
		return true;
	}
	if (bstatic || isfunc) {
		_methods.push_back({val, SQObjectPtr()});
		_members->NewSlot(key, SQObjectPtr((SQInteger)(((SQInteger)(_methods.size() - 1) << 2) | MEMBER_METHOD)));
	} else {
		_defaultvalues.push_back({val, SQObjectPtr()});
		_members->NewSlot(key, SQObjectPtr((SQInteger)(((SQInteger)(_defaultvalues.size() - 1) << 2) | MEMBER_FIELD)));
	}
	return true;
}

bool SQClass::GetAttributes(const SQObject &key, SQObjectPtr &out) {
	if (key._type == OT_NULL) { out = _attributes; return true; }
	SQTable::Node *n = _members->FindNode(key);
	if (!n) return false;
	SQInteger e = _integer(n->val);
	out = (e & 3) == MEMBER_FIELD ? _defaultvalues[e >> 2].attrs : _methods[e >> 2].attrs;
	return true;
}

bool SQClass::SetAttributes(const SQObject &key, const SQObjectPtr &val) {
	if (key._type == OT_NULL) { _attributes = val; return true; }
	SQTable::Node *n = _members->FindNode(key);
	if (!n) return false;
	SQInteger e = _integer(n->val);
	if ((e & 3) == MEMBER_FIELD) _defaultvalues[e >> 2].attrs = val;
	else _methods[e >> 2].attrs = val;
	return true;
}

// Locks the class and every base not yet locked, and copies the default field values. When _udsize
// is set, it also allocates that many zeroed bytes of user memory. The instance holds a reference
// to its class.
SQInstance *SQClass::CreateInstance(SQSharedState *ss) {
	SQInstance *i = new SQInstance();
	i->_otype = OT_INSTANCE;
	i->_class = this;
	_uiRef++;
	for (SQClass *c = this; c && !c->_locked; c = c->_base) c->_locked = true;  // its bases are in use too
	i->_values.reserve(_defaultvalues.size());
	for (auto &d : _defaultvalues) i->_values.push_back(d.val);
	i->_hook = _hook;
	if (_udsize > 0) {
		i->_udmem = calloc(1, _udsize);
		i->_userpointer = i->_udmem;
	}
	i->AddToChain(ss);
	return i;
}

// refpos is null to start, or the value returned last time, which is one past the slot just
// visited. -1 means there are no more members.
SQInteger SQClass::Next(const SQObject &refpos, SQObjectPtr &outkey, SQObjectPtr &outval) {
	SQInteger idx = refpos._type == OT_NULL ? 0 : _integer(refpos);
	idx = _members->Next(idx);
	if (idx < 0) return -1;
	outkey = _members->_nodes[idx].key;
	SQInteger e = _integer(_members->_nodes[idx].val);
	outval = (e & 3) == MEMBER_FIELD ? _defaultvalues[e >> 2].val : _methods[e >> 2].val;
	return idx + 1;
}

bool SQInstance::Get(const SQObject &key, SQObjectPtr &val) const {
	SQTable::Node *n = _class->_members->FindNode(key);
	if (!n) return false;
	SQInteger e = _integer(n->val);
	if ((e & 3) == MEMBER_FIELD) val = _values[e >> 2];
	else val = _class->_methods[e >> 2].val;
	return true;
}

// Only existing fields can be written. A method or an unknown name gives false, so an instance
// never gains new members.
bool SQInstance::Set(const SQObject &key, const SQObjectPtr &val) {
	SQTable::Node *n = _class->_members->FindNode(key);
	if (!n) return false;
	SQInteger e = _integer(n->val);
	if ((e & 3) != MEMBER_FIELD) return false;
	_values[e >> 2] = val;
	return true;
}

// The release hook runs first, while the instance and its user memory are intact. It is cleared
// beforehand so it runs once, and it receives size 0.
void SQInstance::Release() {
	NullWeakRef();
	if (_hook) {
		SQRELEASEHOOK h = _hook;
		_hook = nullptr;
		h(_userpointer, 0);
	}
	RemoveFromChain();
	free(_udmem);
	if (_class) sqRelease(OT_CLASS, SQObjectValue{.pClass = _class});
	if (_delegate) sqRelease(OT_TABLE, SQObjectValue{.pTable = _delegate});
	delete this;
}

void SQInstance::EnumRefs(void (*f)(SQObject &, void *), void *ud) {
	for (auto &v : _values) f(v, ud);
	sqEnumRaw(OT_CLASS, _class, f, ud);
}

// Values are released through a temporary. The vector is then refilled with nulls to the same
// length, so field indices from the member table stay in range.
void SQInstance::Finalize() {
	std::vector<SQObjectPtr> tmp;
	tmp.swap(_values);
	_values.resize(tmp.size());
}

// At least one zeroed byte is allocated, even for size 0.
SQUserData *SQUserData::Create(SQSharedState *ss, SQInteger size) {
	SQUserData *u = new SQUserData();
	u->_otype = OT_USERDATA;
	u->_size = size;
	u->_data = calloc(1, size > 0 ? size : 1);
	u->AddToChain(ss);
	return u;
}
void SQUserData::Release() {
	NullWeakRef();
	if (_hook) {
		SQRELEASEHOOK h = _hook;
		_hook = nullptr;
		h(_data, _size);
	}
	RemoveFromChain();
	if (_delegate) sqRelease(OT_TABLE, SQObjectValue{.pTable = _delegate});
	free(_data);
	delete this;
}
void SQUserData::EnumRefs(void (*f)(SQObject &, void *), void *ud) {
	sqEnumRaw(OT_TABLE, _delegate, f, ud);
}
void SQUserData::Finalize() { SetDelegate(nullptr); }

// ---------------------------------------------------------------- type names
const SQChar *sqRawTypeName(SQObjectType t) {
	switch (t) {
	case OT_NULL: return "null";
	case OT_INTEGER: return "integer";
	case OT_FLOAT: return "float";
	case OT_BOOL: return "bool";
	case OT_STRING: return "string";
	case OT_TABLE: return "table";
	case OT_ARRAY: return "array";
	case OT_USERDATA: return "userdata";
	case OT_CLOSURE: return "closure";
	case OT_NATIVECLOSURE: return "native closure";
	case OT_GENERATOR: return "generator";
	case OT_USERPOINTER: return "userpointer";
	case OT_THREAD: return "thread";
	case OT_FUNCPROTO: return "function";
	case OT_CLASS: return "class";
	case OT_INSTANCE: return "instance";
	case OT_WEAKREF: return "weakref";
	case OT_OUTER: return "outer";
	}
	return "unknown";
}

// Script and native closures both report "function"; sqRawTypeName tells them apart.
const SQChar *sqTypeName(SQObjectType t) {
	if (t == OT_CLOSURE || t == OT_NATIVECLOSURE) return "function";
	return sqRawTypeName(t);
}

// ---------------------------------------------------------------- cycle collector
// Trial deletion: counts the references each collectable receives from other collectables;
// anything with more references than that is held from outside (stack, host, registry) and
// is live, together with everything it reaches. The rest is garbage; every weakly connected
// group of garbage counts as one freed cycle.
// The collector's scratch state of each object lives in a table built for the collection rather than in
// the objects: every collectable is 8 bytes smaller, and a collection is rare (a machine's end, or a call
// of collectgarbage).
struct GCInfo {
	SQInt32 ref = 0;   // references not accounted for by other collectables; later the garbage index
	SQInt32 mark = 0;  // 0 unvisited, 1 reachable, -1 garbage not yet grouped, 2 grouped
};

struct GCWork {
	std::unordered_map<SQCollectable *, GCInfo> info;  // every object on the chain
	std::vector<SQCollectable *> stack;
	// These kinds, and objects off the chain, are never enumerated, so any reference they hold
	// into the chain counts as external and keeps its target live.
	GCInfo *Find(const SQObject &o) {
		if (!ISREFCOUNTED(o._type) || o._type == OT_STRING || o._type == OT_FUNCPROTO || o._type == OT_WEAKREF) return nullptr;
		auto it = info.find(static_cast<SQCollectable *>(o._unVal.pRefCounted));
		return it == info.end() ? nullptr : &it->second;  // objects off the chain are not collected
	}
};

static void gcDecRef(SQObject &o, void *ud) {
	if (GCInfo *g = static_cast<GCWork *>(ud)->Find(o)) g->ref--;
}

static void gcMarkPush(SQObject &o, void *ud) {
	GCWork *w = static_cast<GCWork *>(ud);
	if (GCInfo *g = w->Find(o); g && g->mark == 0) {
		g->mark = 1;
		w->stack.push_back(static_cast<SQCollectable *>(o._unVal.pRefCounted));
	}
}

static void gcUnionEdge(SQObject &o, void *ud) {
	GCWork *w = static_cast<GCWork *>(ud);
	if (GCInfo *g = w->Find(o); g && g->mark < 0) w->stack.push_back(static_cast<SQCollectable *>(o._unVal.pRefCounted));
}

// Marks everything reachable from outside the collectable graph; returns the rest (marked -1 in w).
static std::vector<SQCollectable *> findGarbage(SQSharedState *ss, GCWork &w) {
	std::vector<SQCollectable *> all;
	for (SQCollectable *c = ss->_gchead._next; c; c = c->_next) all.push_back(c);
	w.info.reserve(all.size());
	// Example: tables A and B refer only to each other, and each has count 1. Subtracting the
	// internal edges leaves 0, so both become garbage. If a stack slot also held A, A would keep 1
	// and B would be marked through it.
	for (SQCollectable *c : all) w.info[c].ref = (SQInt32)c->_uiRef;
	for (SQCollectable *c : all) c->EnumRefs(gcDecRef, &w);
	for (SQCollectable *c : all) {
		GCInfo &g = w.info[c];
		if (g.ref > 0 && g.mark == 0) {
			g.mark = 1;
			w.stack.push_back(c);
		}
	}
	while (!w.stack.empty()) {
		SQCollectable *c = w.stack.back();
		w.stack.pop_back();
		c->EnumRefs(gcMarkPush, &w);
	}
	std::vector<SQCollectable *> garbage;
	for (SQCollectable *c : all) {
		GCInfo &g = w.info[c];
		if (g.mark == 0) {
			g.mark = -1;  // unassigned garbage
			garbage.push_back(c);
		}
	}
	return garbage;
}

// Finds unreachable objects without freeing them and returns them in a new array, skipping outers
// and objects tagged OT_NULL. The array's references make them reachable again. When nothing is
// found, out is null and the result is false.
bool sqResurrectUnreachable(SQSharedState *ss, SQObjectPtr &out) {
	GCWork w;
	std::vector<SQCollectable *> garbage = findGarbage(ss, w);
	SQArray *arr = nullptr;
	for (SQCollectable *c : garbage) {
		if (c->_otype == OT_OUTER || c->_otype == OT_NULL) continue;
		if (!arr) arr = SQArray::Create(ss, 0);
		arr->_values.push_back(SQObjectPtr(c->_otype, c));
	}
	if (!arr) {
		out.Null();
		return false;
	}
	out = SQObjectPtr(arr);
	return true;
}

SQInteger sqCollectGarbage(SQSharedState *ss) {
	GCWork w;
	std::vector<SQCollectable *> garbage = findGarbage(ss, w);
	if (garbage.empty()) return 0;
	// group garbage into weakly connected components: build undirected adjacency
	std::vector<std::vector<SQCollectable *>> adj;
	// ref now holds each garbage object's index into garbage and adj.
	for (size_t i = 0; i < garbage.size(); i++) w.info[garbage[i]].ref = (SQInt32)i;
	adj.resize(garbage.size());
	for (size_t i = 0; i < garbage.size(); i++) {
		w.stack.clear();
		garbage[i]->EnumRefs(gcUnionEdge, &w);
		for (SQCollectable *t : w.stack) {
			adj[i].push_back(t);
			// Edges are added in both directions, so A→B and B→C form one group even though C
			// points nowhere. A↔B plus a self-referencing C returns 2.
			adj[w.info[t].ref].push_back(garbage[i]);
		}
	}
	w.stack.clear();
	SQInteger cycles = 0;
	for (size_t i = 0; i < garbage.size(); i++) {
		GCInfo &gi = w.info[garbage[i]];
		if (gi.mark != -1) continue;
		cycles++;
		std::vector<SQCollectable *> st{garbage[i]};
		gi.mark = 2;
		while (!st.empty()) {
			SQCollectable *c = st.back();
			st.pop_back();
			for (SQCollectable *n : adj[w.info[c].ref]) {
				GCInfo &gn = w.info[n];
				if (gn.mark == -1) { gn.mark = 2; st.push_back(n); }
			}
		}
	}
	// keep everything alive while breaking the links, then drop our extra references
	for (SQCollectable *c : garbage) c->_uiRef++;
	// The extra reference keeps every object alive while the others are being finalized.
	for (SQCollectable *c : garbage) c->Finalize();
	for (SQCollectable *c : garbage) {
		if (--c->_uiRef == 0) sqReleaseZero(c);
	}
	return cycles;
}
