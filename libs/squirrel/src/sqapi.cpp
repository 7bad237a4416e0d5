// The public C API over the VM.
#include "sqvm.h"
#include <cstdio>

// STK indexes the VM stack without any range check, so use it only where the index is already
// known to be live, as sq_next does for -1 after validIdx has accepted it.
#define STK(idx) (v->StackGet(idx))

// Maps an API index to an absolute stack slot and accepts it only if that slot is below _top.
// Positive indices count from the frame base, so 1 is the first slot of the frame; negative ones
// count down from the top, so -1 is the topmost value; 0 is rejected. Example: with _stackbase 10
// and _top 14, idx 2 maps to slot 11 and idx -1 to slot 13, and both pass, while idx 5 maps to 14
// and fails.
static bool validIdx(HSQUIRRELVM v, SQInteger idx) {
	if (idx == 0) return false;
	SQInteger abs = idx > 0 ? v->_stackbase + idx - 1 : v->_top + idx;
	return abs >= 0 && abs < v->_top;
}

// Every getter in this API reads through this, so an out-of-range index yields a null value
// instead of a read outside the stack.
static SQObjectPtr &stackObj(HSQUIRRELVM v, SQInteger idx) {
	static SQObjectPtr nullobj;
	if (!validIdx(v, idx)) {
		// The shared null is returned by non-const reference, so it is reset on each use in case
		// an earlier caller wrote through it.
		nullobj.Null();
		return nullobj;
	}
	return STK(idx);
}

// Builds the type-mismatch error. Integers, floats and booleans are shown by value, other types by
// type name; the 64-byte buffer is cut to 50 characters in the message. Example: an integer 42
// passed where a string is expected gives "expected 'string' got '42'". It returns SQ_ERROR so
// callers can return its result directly.
static SQRESULT typeError(HSQUIRRELVM v, const SQObjectPtr &o, const char *expected) {
	char buf[64];
	switch (_sqtype(o)) {
	case OT_INTEGER: snprintf(buf, sizeof buf, "%lld", (long long)_integer(o)); break;
	case OT_FLOAT: sqFormatFloat(buf, sizeof buf, _float(o)); break;
	case OT_BOOL: snprintf(buf, sizeof buf, "%s", _integer(o) ? "true" : "false"); break;
	default: snprintf(buf, sizeof buf, "%s", sqTypeName(_sqtype(o)));
	}
	v->Raise("wrong argument type, expected '%s' got '%.50s'", expected, buf);
	return SQ_ERROR;
}

extern "C" {

// Creates a fresh shared state together with its first VM, which records the state in _ss_owned.
// The VM must exist before ss->Init receives it. The root table, default delegates and base
// library are installed only after that initialisation. The stack is grown only for a requested
// size strictly between 0 and SQ_MAX_STACK; any other value keeps the default size.
HSQUIRRELVM sq_open(SQInteger initialstacksize) {
	SQSharedState *ss = new SQSharedState();
	SQVM *v = sqNewVM(ss);
	v->_ss_owned = ss;
	ss->Init(v);
	if (initialstacksize > 0 && initialstacksize < SQ_MAX_STACK) v->GrowStack(initialstacksize);
	v->_roottable = SQObjectPtr(SQTable::Create(ss, 0));
	sqInitDefaultDelegates(v);
	sqRegisterBaseLib(v);
	return v;
}

// The new thread shares the friend VM's shared state and starts with the same root table. It is
// linked into the collectable chain and the thread list, and it is pushed onto the friend VM's
// stack as a thread object.
HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
	SQSharedState *ss = friendvm->_sharedstate;
	SQVM *v = sqNewVM(ss);
	if (initialstacksize > 0 && initialstacksize < SQ_MAX_STACK) v->GrowStack(initialstacksize);
	v->_roottable = friendvm->_roottable;
	v->AddToChain(ss);
	ss->_threads.push_back(v);
	friendvm->Push(SQObjectPtr(v));
	return v;
}

// Tears down the whole shared state, whichever of its VMs is passed in. The main VM is the first
// entry of _threads when that list is non-empty, and otherwise v itself.
void sq_close(HSQUIRRELVM v) {
	SQSharedState *ss = v->_sharedstate;
	SQVM *main = ss->_threads.empty() ? v : ss->_threads[0];
	// release everything reachable, then break remaining cycles
	main->_closing = true;
	main->Finalize();
	// The loop walks a copy of the thread list because finalising a thread can change _threads.
	// Each other thread holds an extra reference during its Finalize so that it is not freed while
	// the call is still running.
	for (SQVM *t : std::vector<SQVM *>(ss->_threads))
		if (t != main) {
			t->_uiRef++;
			t->Finalize();
			t->_uiRef--;
		}
	// The shared state is finalised and a collection is then run, so only objects still referenced
	// from outside the VM remain on the chain after this.
	ss->Finalize();
	sqCollectGarbage(ss);
	// whatever still sits on the chain is held by host references only: free it
	while (ss->_gchead._next) {
		SQCollectable *c = ss->_gchead._next;
		c->_uiRef++;
		c->Finalize();
		c->RemoveFromChain();
		if (--c->_uiRef == 0) sqReleaseZero(c);
	}
	// The main VM's stack is cleared and the VM deleted before the names, the string table storage
	// and the shared state are released, because everything above still uses the shared state.
	main->_stack.clear();
	delete main;

	sqSharedStateReleaseNames(ss);
	free(ss->_strings);
	delete ss;
}

// The foreign pointer is an opaque per-VM host value that this API only stores and returns.
void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }

// The error handler lives in the shared state, so it applies to every VM built on that state. Only
// a closure, a native closure or null (which clears it) is accepted and popped; any other value is
// ignored and stays on the stack.
void sq_seterrorhandler(HSQUIRRELVM v) {
	SQObjectPtr o = v->Top();
	if (_sqtype(o) == OT_CLOSURE || _sqtype(o) == OT_NATIVECLOSURE || _sqtype(o) == OT_NULL) {
		v->_sharedstate->_errorhandler = o;
		v->Pop();
	}
}

// Both functions are stored in the shared state, so setting them through a thread changes them for
// all its sibling VMs.
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc) {
	v->_sharedstate->_printfunc = printfunc;
	v->_sharedstate->_errorfunc = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->_sharedstate->_printfunc; }
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return v->_sharedstate->_errorfunc; }

// Suspension is checked first because a suspended VM still has call frames; only a VM with frames
// that is not suspended reports RUNNING.
SQInteger sq_getvmstate(HSQUIRRELVM v) {
	if (v->_suspended) return SQ_VMSTATE_SUSPENDED;
	if (!v->_calls.empty()) return SQ_VMSTATE_RUNNING;
	return SQ_VMSTATE_IDLE;
}

SQInteger sq_getversion(void) { return SQUIRREL_VERSION_NUMBER; }

// ---------------------------------------------------------------- compiler
struct BufState {
	// buf holds the source, ptr is the next byte to hand out and size is how many bytes may be
	// read.
	const SQChar *buf;
	SQInteger ptr, size;
};
// Reader callback that feeds a memory buffer to the lexer one byte at a time and returns 0 once
// size bytes have been read. The unsigned char cast keeps bytes above 127 from coming back as
// negative values.
static SQInteger bufLexFeed(SQUserPointer p) {
	BufState *b = (BufState *)p;
	if (b->ptr >= b->size) return 0;
	return (unsigned char)b->buf[b->ptr++];  // a NUL byte ends the source
}

// Compiles the source pulled through read into a function prototype, wraps it in a new script
// closure and pushes that closure. On failure nothing is pushed; raiseerror is passed on to the
// compiler unchanged.
SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename, SQBool raiseerror) {
	SQObjectPtr proto;
	if (!sqCompile(v, read, p, sourcename, proto, raiseerror != 0)) return SQ_ERROR;
	SQClosure *c = SQClosure::Create(v->_sharedstate, _funcproto(proto));
	v->Push(SQObjectPtr(c));
	return SQ_OK;
}

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename, SQBool raiseerror) {
	// A negative size means s is NUL-terminated, so its length is measured with strlen; for
	// example size -1 over "x=1" feeds 3 bytes. The BufState can live on this frame because
	// sq_compile finishes reading before it returns.
	BufState b{s, 0, size < 0 ? (SQInteger)strlen(s) : size};
	return sq_compile(v, bufLexFeed, &b, sourcename, raiseerror);
}

// These flags live in the shared state, so they affect every VM built on it.
void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { v->_sharedstate->_debuginfo = enable != 0; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { v->_sharedstate->_notifyallexceptions = enable != 0; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->_sharedstate->_compilererrorhandler = f; }

// ---------------------------------------------------------------- stack
void sq_push(HSQUIRRELVM v, SQInteger idx) { v->Push(SQObjectPtr(stackObj(v, idx))); }
// Pops at most n values and stops at the frame base. For example, sq_pop(v, 5) on a frame holding
// 2 values pops only those 2, and n <= 0 pops nothing.
void sq_pop(HSQUIRRELVM v, SQInteger n) {
	for (SQInteger i = 0; i < n && v->_top > v->_stackbase; i++) v->Pop();
}
void sq_poptop(HSQUIRRELVM v) { sq_pop(v, 1); }
// An invalid index is ignored. Otherwise each value above the slot moves down one place, which
// keeps their order, and the duplicated top is popped.
void sq_remove(HSQUIRRELVM v, SQInteger idx) {
	if (!validIdx(v, idx)) return;
	SQInteger abs = idx > 0 ? v->_stackbase + idx - 1 : v->_top + idx;
	for (SQInteger i = abs; i < v->_top - 1; i++) v->_stack[i] = std::move(v->_stack[i + 1]);
	v->Pop();
}
// The height is counted from the frame base, so 0 means the current frame holds no values.
SQInteger sq_gettop(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
// Resizes the frame to exactly newtop values. Extra slots are filled with null and a negative
// target is clamped to 0. Example: with 2 values, newtop 4 pushes two nulls and newtop -3 pops
// both values.
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
	SQInteger top = sq_gettop(v);
	if (newtop < 0) newtop = 0;
	if (top > newtop) sq_pop(v, top - newtop);
	else
		while (top++ < newtop) sq_pushnull(v);
}
// Grows the stack so that nsize more values fit above the current top, or raises "stack overflow".
SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
	if (!v->GrowStack(v->_top + nsize)) {
		v->Raise("stack overflow");
		return SQ_ERROR;
	}
	return SQ_OK;
}
// Compares the two topmost values with the VM's ObjCmp and leaves both on the stack. res starts at
// 0, which is what is returned if ObjCmp leaves it unset.
SQInteger sq_cmp(HSQUIRRELVM v) {
	SQInteger res = 0;
	v->ObjCmp(stackObj(v, -2), stackObj(v, -1), res);
	return res;
}
// Copies a value from src's stack onto dest's; an invalid idx on src pushes null onto dest.
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) { dest->Push(SQObjectPtr(stackObj(src, idx))); }

// ---------------------------------------------------------------- creation
SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
	// The userdata is pushed so that the stack holds it. The returned pointer addresses its
	// payload of size bytes.
	SQUserData *u = SQUserData::Create(v->_sharedstate, (SQInteger)size);
	v->Push(SQObjectPtr(u));
	return u->_data;
}
void sq_newtable(HSQUIRRELVM v) { v->Push(SQObjectPtr(SQTable::Create(v->_sharedstate, 0))); }
// Capacity hints outside 1 to 2^20-1 are replaced by 0.
void sq_newtableex(HSQUIRRELVM v, SQInteger cap) { v->Push(SQObjectPtr(SQTable::Create(v->_sharedstate, cap > 0 && cap < (1 << 20) ? cap : 0))); }
void sq_newarray(HSQUIRRELVM v, SQInteger size) {
	// A negative size or one above SQ_MAX_ARRAY produces an empty array instead of raising an
	// error.
	if (size < 0 || size > SQ_MAX_ARRAY) size = 0;
	v->Push(SQObjectPtr(SQArray::Create(v->_sharedstate, size)));
}
// Captures the top n values as free variables, with n clamped to the frame height; the topmost
// value goes to _outervalues[0]. Example: after pushing a and then b, sq_newclosure(v, f, 2)
// stores b as outer 0 and a as outer 1. It then pops the two values and pushes the closure.
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
	SQInteger n = (SQInteger)nfreevars;
	if (n > sq_gettop(v)) n = sq_gettop(v);
	SQNativeClosure *nc = SQNativeClosure::Create(v->_sharedstate, func, n);
	for (SQInteger i = 0; i < n; i++) nc->_outervalues[i] = v->_stack[v->_top - 1 - i];
	v->Pop(n);
	v->Push(SQObjectPtr(nc));
}

// Turns one typemask letter into runtime type bits. '.' gives -1, which accepts any type. Any
// unknown letter gives 0, which sq_setparamscheck reports as an invalid mask.
static SQInteger typeMaskChar(char c) {
	switch (c) {
	case 'o': return _RT_NULL;
	case 'i': return _RT_INTEGER;
	case 'f': return _RT_FLOAT;
	case 'n': return _RT_FLOAT | _RT_INTEGER;
	case 's': return _RT_STRING;
	case 't': return _RT_TABLE;
	case 'a': return _RT_ARRAY;
	case 'u': return _RT_USERDATA;
	case 'c': return _RT_CLOSURE | _RT_NATIVECLOSURE;
	case 'g': return _RT_GENERATOR;
	case 'p': return _RT_USERPOINTER;
	case 'v': return _RT_THREAD;
	case 'x': return _RT_INSTANCE;
	case 'y': return _RT_CLASS;
	case 'b': return _RT_BOOL;
	case 'r': return _RT_WEAKREF;
	case '.': return -1;
	}
	return 0;
}

// Sets argument checking on the native closure on top of the stack. The mask holds one entry per
// parameter, and '|' joins alternative types for the same parameter. Example: "tn|s" yields two
// entries, table and float|integer|string, and with SQ_MATCHTYPEMASKSTRING the parameter count
// becomes 2. On an invalid letter the entry list is emptied but the new _nparamscheck stays.
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask) {
	SQObjectPtr &o = stackObj(v, -1);
	if (_sqtype(o) != OT_NATIVECLOSURE) {
		v->Raise("native closure expected");
		return SQ_ERROR;
	}
	SQNativeClosure *nc = _nativeclosure(o);
	nc->_nparamscheck = nparamscheck;
	// Clearing first means that a null typemask removes any earlier type checks.
	nc->_typecheck.clear();
	if (typemask) {
		SQInteger mask = 0;
		for (const SQChar *p = typemask; *p; p++) {
			if (*p == '|') continue;
			SQInteger m = typeMaskChar(*p);
			if (m == 0) {
				nc->_typecheck.clear();
				v->Raise("invalid typemask");
				return SQ_ERROR;
			}
			if (m == -1) {
				nc->_typecheck.push_back(-1);
				continue;
			}
			mask |= m;
			// An entry is closed only when the next character is not '|'. In "n|s", 'n' is
			// followed by '|' and keeps accumulating, and 's' is followed by the terminator and
			// pushes the combined mask.
			if (p[1] != '|') {
				nc->_typecheck.push_back(mask);
				mask = 0;
			}
		}
		if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = (SQInteger)nc->_typecheck.size();
	}
	return SQ_OK;
}

// Builds a copy of the closure at idx that is bound to the environment object on top of the stack;
// the original closure is left unchanged. The environment must be a reference-counted type other
// than a string.
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr &o = stackObj(v, idx);
	SQObjectPtr env = stackObj(v, -1);
	if (_sqtype(o) != OT_CLOSURE && _sqtype(o) != OT_NATIVECLOSURE) {
		v->Raise("the target is not a closure");
		return SQ_ERROR;
	}
	if (!ISREFCOUNTED(_sqtype(env)) || _sqtype(env) == OT_STRING) {
		v->Raise("invalid environment");
		return SQ_ERROR;
	}
	// The copy stores a weak reference, so the closure does not keep its environment alive.
	SQObjectPtr w(_refcounted(env)->GetWeakRef(_sqtype(env)));
	SQObjectPtr res;
	if (_sqtype(o) == OT_CLOSURE) {
		SQClosure *src = _closure(o);
		SQClosure *c = SQClosure::Create(v->_sharedstate, src->Proto());
		// A script closure copy shares the prototype, takes each outer slot in turn, and keeps the
		// original's base class.
		SQObjectSpan from = src->Outers(), to = c->Outers();
		for (SQInteger i = 0; i < from.size(); i++) to[i] = from[i];
		c->SetBase(src->_base);
		c->SetEnv(_weakref(w));
		res = SQObjectPtr(c);
	} else {
		SQNativeClosure *src = _nativeclosure(o);
		// A native closure copy takes the free values, type checks, parameter count and name, so
		// it differs from the original only in its environment.
		SQNativeClosure *c = SQNativeClosure::Create(v->_sharedstate, src->_function, 0);
		c->_outervalues = src->_outervalues;
		c->_typecheck = src->_typecheck;
		c->_nparamscheck = src->_nparamscheck;
		c->_name = src->_name;
		c->_env = w;
		res = SQObjectPtr(c);
	}
	// The environment is popped and the bound copy is pushed in its place, so the stack height is
	// unchanged.
	v->Pop();
	v->Push(res);
	return SQ_OK;
}

// A null pointer pushes null instead of a string.
void sq_pushstring(HSQUIRRELVM v, const SQChar *s, SQInteger len) {
	if (!s) {
		v->Push(SQObjectPtr());
		return;
	}
	v->Push(v->_sharedstate->Str(s, len));
}
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { v->Push(SQObjectPtr(f)); }
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(SQObjectPtr(n)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(SQObjectPtr(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(SQObjectPtr(p)); }
void sq_pushnull(HSQUIRRELVM v) { v->Push(SQObjectPtr()); }

// An invalid index reports OT_NULL through the shared null slot.
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return _sqtype(stackObj(v, idx)); }

// The value is copied out of its slot before TypeOf runs. On failure nothing is pushed.
SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr o = stackObj(v, idx), res;
	if (!v->TypeOf(o, res)) return SQ_ERROR;
	v->Push(res);
	return SQ_OK;
}

// The meaning of size depends on the type: characters for strings, used slots for tables, elements
// for arrays, payload bytes for userdata, and the class's user-data size for instances and
// classes. Any other type raises and returns SQ_ERROR, so callers must check for that value.
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr &o = stackObj(v, idx);
	switch (_sqtype(o)) {
	case OT_STRING: return _string(o)->_len;
	case OT_TABLE: return _table(o)->CountUsed();
	case OT_ARRAY: return _array(o)->Size();
	case OT_USERDATA: return _userdata(o)->_size;
	case OT_INSTANCE: return _instance(o)->_class->_udsize;
	case OT_CLASS: return _class(o)->_udsize;
	default: v->Raise("wrong type"); return SQ_ERROR;
	}
}

SQHash sq_gethash(HSQUIRRELVM v, SQInteger idx) { return sqHashObj(stackObj(v, idx)); }

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_CLASS) return typeError(v, o, "class");
	if (_class(o)->_base) v->Push(SQObjectPtr(_class(o)->_base));
	else v->Push(SQObjectPtr());
	return SQ_OK;
}

// Reads the instance at -2 and the class at -1 without popping either. Any other pair of types
// yields false rather than an error.
SQBool sq_instanceof(HSQUIRRELVM v) {
	SQObjectPtr &inst = stackObj(v, -2);
	SQObjectPtr &cl = stackObj(v, -1);
	if (_sqtype(inst) != OT_INSTANCE || _sqtype(cl) != OT_CLASS) return SQFalse;
	return _instance(inst)->InstanceOf(_class(cl)) ? SQTrue : SQFalse;
}

// As with sq_typeof, the value is copied out first and nothing is pushed when conversion fails.
SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr o = stackObj(v, idx), res;
	if (!v->ToString(o, res)) return SQ_ERROR;
	v->Push(res);
	return SQ_OK;
}

// Uses the VM's sqIsFalse rule, and an invalid index counts as null.
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool *b) { *b = sqIsFalse(stackObj(v, idx)) ? SQFalse : SQTrue; }

// The returned pointer refers into the string object held at idx.
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar **c) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_STRING) return typeError(v, o, "string");
	*c = _stringval(o);
	return SQ_OK;
}

// Integers pass through and floats are converted. Any other type returns SQ_ERROR without raising,
// unlike the getters that call typeError.
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger *i) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) == OT_INTEGER) { *i = _integer(o); return SQ_OK; }
	if (_sqtype(o) == OT_FLOAT) {
		*i = sqFloatToInt(_float(o));  // as the VM converts: out of range and NaN give the smallest integer
		return SQ_OK;
	}
	return SQ_ERROR;
}

// Accepts integers as well as floats and converts integers to float.
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat *f) {
	SQObjectPtr &o = stackObj(v, idx);
	if (sq_isnumeric(o)) {
		*f = tofloat(o);
		return SQ_OK;
	}
	return SQ_ERROR;
}

// Only a real boolean is accepted; integers fail without raising.
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool *b) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) == OT_BOOL) {
		*b = _integer(o) ? SQTrue : SQFalse;
		return SQ_OK;
	}
	return SQ_ERROR;
}

SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_THREAD) return typeError(v, o, "thread");
	*thread = _thread(o);
	return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_USERPOINTER) return typeError(v, o, "userdata");
	*p = _userpointer(o);
	return SQ_OK;
}

// typetag is optional, and a null out-pointer skips it.
SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_USERDATA) return typeError(v, o, "userdata");
	*p = _userdata(o)->_data;
	if (typetag) *typetag = _userdata(o)->_typetag;
	return SQ_OK;
}

// Only userdata and classes carry a tag of their own. An instance reports its class's tag through
// sq_getobjtypetag.
SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
	SQObjectPtr &o = stackObj(v, idx);
	switch (_sqtype(o)) {
	case OT_USERDATA: _userdata(o)->_typetag = typetag; return SQ_OK;
	case OT_CLASS: _class(o)->_typetag = typetag; return SQ_OK;
	default: v->Raise("invalid object type"); return SQ_ERROR;
	}
}

// Works on a raw handle without a VM, so it only returns an error code and cannot raise.
SQRESULT sq_getobjtypetag(const HSQOBJECT *o, SQUserPointer *typetag) {
	switch (o->_type) {
	case OT_INSTANCE: *typetag = o->_unVal.pInstance->_class->_typetag; return SQ_OK;
	case OT_USERDATA: *typetag = o->_unVal.pUserData->_typetag; return SQ_OK;
	case OT_CLASS: *typetag = o->_unVal.pClass->_typetag; return SQ_OK;
	default: return SQ_ERROR;
	}
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag) {
	if (SQ_FAILED(sq_getobjtypetag(&stackObj(v, idx), typetag))) {
		v->Raise("invalid object type");
		return SQ_ERROR;
	}
	return SQ_OK;
}

// The hook is stored only on userdata, instances and classes; other types are ignored without an
// error.
void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
	SQObjectPtr &o = stackObj(v, idx);
	switch (_sqtype(o)) {
	case OT_USERDATA: _userdata(o)->_hook = hook; break;
	case OT_INSTANCE: _instance(o)->_hook = hook; break;
	case OT_CLASS: _class(o)->_hook = hook; break;
	default: break;
	}
}

// The scratch pad belongs to the shared state, so every VM built on that state uses the same
// buffer.
SQChar *sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) { return v->_sharedstate->GetScratchPad(minsize); }

// For script closures both counts come from the prototype. For native closures nparams is whatever
// _nparamscheck holds, cast to unsigned.
SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams, SQUnsignedInteger *nfreevars) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) == OT_CLOSURE) {
		*nparams = (SQUnsignedInteger)_closure(o)->Proto()->_nparams;
		*nfreevars = (SQUnsignedInteger)_closure(o)->Proto()->_outervalues.size();
		return SQ_OK;
	}
	if (_sqtype(o) == OT_NATIVECLOSURE) {
		*nparams = (SQUnsignedInteger)_nativeclosure(o)->_nparamscheck;
		*nfreevars = (SQUnsignedInteger)_nativeclosure(o)->_outervalues.size();
		return SQ_OK;
	}
	v->Raise("the object is not a closure");
	return SQ_ERROR;
}

// Level 0 is the innermost call, which is the last entry of _calls, and each higher level is one
// caller further out. Native frames return SQ_ERROR, and missing names or sources read as
// "unknown".
SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo *fi) {
	SQInteger n = (SQInteger)v->_calls.size();
	if (level < 0 || level >= n) return SQ_ERROR;
	SQCallInfo &ci = v->_calls[n - 1 - level];
	if (_sqtype(ci._closure) != OT_CLOSURE) return SQ_ERROR;
	SQFunctionProto *fp = _closure(ci._closure)->Proto();
	fi->funcid = fp;
	fi->name = _sqtype(fp->_name) == OT_STRING ? _stringval(fp->_name) : "unknown";
	fi->source = _sqtype(fp->_sourcename) == OT_STRING ? _stringval(fp->_sourcename) : "unknown";
	return SQ_OK;
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar *name) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_NATIVECLOSURE) {
		v->Raise("the object is not a nativeclosure");
		return SQ_ERROR;
	}
	_nativeclosure(o)->_name = v->_sharedstate->Str(name);
	return SQ_OK;
}

// Stores an opaque host pointer on the instance; this API neither reads nor frees it.
SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_INSTANCE) return typeError(v, o, "instance");
	_instance(o)->_userpointer = p;
	return SQ_OK;
}

// With a non-null typetag, the instance's class or one of its bases must carry that tag, found by
// walking _base up to the root. Example: an instance of B, where B derives from A and the tag is
// on A, passes the check.
SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_INSTANCE) return typeError(v, o, "instance");
	if (typetag) {
		bool ok = false;
		for (SQClass *c = _instance(o)->_class; c; c = c->_base)
			if (c->_typetag == typetag) { ok = true; break; }
		if (!ok) {
			v->Raise("invalid type tag");
			return SQ_ERROR;
		}
	}
	*p = _instance(o)->_userpointer;
	return SQ_OK;
}

// Locked classes are rejected, and a negative size is stored as 0.
SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_CLASS) return typeError(v, o, "class");
	if (_class(o)->_locked) {
		v->Raise("the class is locked");
		return SQ_ERROR;
	}
	_class(o)->_udsize = udsize < 0 ? 0 : udsize;
	return SQ_OK;
}

// With hasbase, the base class on top of the stack is replaced by the new class; without it, the
// new class is simply pushed. The class is created before the pop, so the base is still held on
// the stack while Create runs.
SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
	SQClass *base = nullptr;
	if (hasbase) {
		SQObjectPtr &b = stackObj(v, -1);
		if (_sqtype(b) != OT_CLASS) {
			v->Raise("invalid base type");
			return SQ_ERROR;
		}
		base = _class(b);
	}
	SQObjectPtr c(SQClass::Create(v->_sharedstate, base));
	if (hasbase) v->Pop();
	v->Push(c);
	return SQ_OK;
}

// The class stays where it is and the new instance is pushed above it.
SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_CLASS) return typeError(v, o, "class");
	v->Push(SQObjectPtr(_class(o)->CreateInstance(v->_sharedstate)));
	return SQ_OK;
}

// The key sits at -2 and the value at -1. The attributes held before the update replace the two
// values on success, or null when there were none. On failure the stack is unchanged.
SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr o = stackObj(v, idx);
	if (_sqtype(o) != OT_CLASS) return typeError(v, o, "class");
	SQObjectPtr key = stackObj(v, -2), val = stackObj(v, -1);
	SQObjectPtr old;
	_class(o)->GetAttributes(key, old);
	if (!_class(o)->SetAttributes(key, val)) {
		v->Raise("wrong index");
		return SQ_ERROR;
	}
	v->Pop(2);
	v->Push(old);
	return SQ_OK;
}

// On success the key on top is replaced by the attributes it names.
SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr o = stackObj(v, idx);
	if (_sqtype(o) != OT_CLASS) return typeError(v, o, "class");
	SQObjectPtr key = stackObj(v, -1), attrs;
	if (!_class(o)->GetAttributes(key, attrs)) {
		v->Raise("wrong index");
		return SQ_ERROR;
	}
	v->Pop();
	v->Push(attrs);
	return SQ_OK;
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_INSTANCE) return typeError(v, o, "instance");
	v->Push(SQObjectPtr(_instance(o)->_class));
	return SQ_OK;
}

// A value that is not reference-counted is pushed as a copy of itself instead of a weak reference.
void sq_weakref(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr o = stackObj(v, idx);
	if (!ISREFCOUNTED(_sqtype(o))) {
		v->Push(o);
		return;
	}
	v->Push(SQObjectPtr(_refcounted(o)->GetWeakRef(_sqtype(o))));
}

// Integers and floats share one delegate, as do script and native closures.
SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) {
	SQSharedState *ss = v->_sharedstate;
	switch (t) {
	case OT_TABLE: v->Push(ss->_table_dd); return SQ_OK;
	case OT_ARRAY: v->Push(ss->_array_dd); return SQ_OK;
	case OT_STRING: v->Push(ss->_string_dd); return SQ_OK;
	case OT_INTEGER: case OT_FLOAT: v->Push(ss->_number_dd); return SQ_OK;
	case OT_GENERATOR: v->Push(ss->_generator_dd); return SQ_OK;
	case OT_CLOSURE: case OT_NATIVECLOSURE: v->Push(ss->_closure_dd); return SQ_OK;
	case OT_THREAD: v->Push(ss->_thread_dd); return SQ_OK;
	case OT_CLASS: v->Push(ss->_class_dd); return SQ_OK;
	case OT_INSTANCE: v->Push(ss->_instance_dd); return SQ_OK;
	case OT_WEAKREF: v->Push(ss->_weakref_dd); return SQ_OK;
	default: v->Raise("the type doesn't have a default delegate"); return SQ_ERROR;
	}
}

// ---------------------------------------------------------------- object manipulation
void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->_roottable); }
// The registry and constant table belong to the shared state, while the root table is kept per VM;
// sq_newthread only copies the friend's root table at creation.
void sq_pushregistrytable(HSQUIRRELVM v) { v->Push(v->_sharedstate->_registry); }
void sq_pushconsttable(HSQUIRRELVM v) { v->Push(v->_sharedstate->_consts); }

// Accepts a table or null, changes only this VM, and pops the value on success.
SQRESULT sq_setroottable(HSQUIRRELVM v) {
	SQObjectPtr o = stackObj(v, -1);
	if (_sqtype(o) == OT_TABLE || _sqtype(o) == OT_NULL) {
		v->_roottable = o;
		v->Pop();
		return SQ_OK;
	}
	v->Raise("ivalid type");
	return SQ_ERROR;
}

// The constant table is shared by all VMs on this state and must be a table; null is not accepted
// here.
SQRESULT sq_setconsttable(HSQUIRRELVM v) {
	SQObjectPtr o = stackObj(v, -1);
	if (_sqtype(o) == OT_TABLE) {
		v->_sharedstate->_consts = o;
		v->Pop();
		return SQ_OK;
	}
	v->Raise("ivalid type, expected table");
	return SQ_ERROR;
}

// The stack needs at least three values: the target, the key at -2 and the value at -1. A null key
// is refused. The slot is added only when the target is a table or a class. For any other target,
// key and value are popped and SQ_OK is returned without storing anything.
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
	if (sq_gettop(v) < 3) {
		v->Raise("not enough params in the stack");
		return SQ_ERROR;
	}
	SQObjectPtr self = stackObj(v, idx);
	SQObjectPtr key = stackObj(v, -2), val = stackObj(v, -1);
	if (_sqtype(key) == OT_NULL) {
		v->Raise("null is not a valid key");
		return SQ_ERROR;
	}
	if (_sqtype(self) == OT_TABLE || _sqtype(self) == OT_CLASS) {
		if (!v->NewSlot(self, key, val, bstatic != 0)) return SQ_ERROR;
	}
	v->Pop(2);
	return SQ_OK;
}

// The key on top is popped after a successful delete, and the removed value is pushed when pushval
// is set.
SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
	SQObjectPtr self = stackObj(v, idx);
	SQObjectPtr key = stackObj(v, -1), res;
	if (_sqtype(key) == OT_NULL) {
		v->Raise("null is not a valid key");
		return SQ_ERROR;
	}
	if (!v->DeleteSlot(self, key, res)) return SQ_ERROR;
	v->Pop();
	if (pushval) v->Push(res);
	return SQ_OK;
}

// Goes through the VM's SetOrRaise. The key and value are popped only on success and remain on the
// stack after a failure.
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr self = stackObj(v, idx);
	SQObjectPtr key = stackObj(v, -2), val = stackObj(v, -1);
	if (!v->SetOrRaise(self, key, val)) return SQ_ERROR;
	v->Pop(2);
	return SQ_OK;
}

// The key is popped before the lookup runs, so it is gone even when SQ_ERROR is returned.
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr self = stackObj(v, idx);
	SQObjectPtr key = stackObj(v, -1), res;
	v->Pop();
	if (!v->GetOrRaise(self, key, res)) return SQ_ERROR;
	v->Push(res);
	return SQ_OK;
}

// Looks the key up directly on the container. Arrays need a numeric key, converted with tointeger,
// that falls within 0 to Size()-1. The key is popped before any check, so a failed lookup leaves
// the container with its key already removed.
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr self = stackObj(v, idx);
	SQObjectPtr key = stackObj(v, -1), res;
	v->Pop();
	bool ok = false;
	switch (_sqtype(self)) {
	case OT_TABLE: ok = _table(self)->Get(key, res); break;
	case OT_CLASS: ok = _class(self)->Get(key, res); break;
	case OT_INSTANCE: ok = _instance(self)->Get(key, res); break;
	case OT_ARRAY:
		if (sq_isnumeric(key) && tointeger(key) >= 0 && tointeger(key) < _array(self)->Size()) {
			res = _array(self)->_values[tointeger(key)];
			ok = true;
		}
		break;
	default: v->Raise("rawget works only on array/table/instance and class"); return SQ_ERROR;
	}
	if (!ok) {
		v->Raise("the index doesn't exist");  // rawget's own words, without the key
		return SQ_ERROR;
	}
	// A weak reference found in the container is returned as its target object.
	if (_sqtype(res) == OT_WEAKREF) res = SQObjectPtr(_weakref(res)->_obj);
	v->Push(res);
	return SQ_OK;
}

// Tables create or overwrite the slot. Instances accept only members that already exist. Arrays
// accept only an existing index, so they never grow here and new elements go through
// sq_arrayappend. Key and value are popped on success.
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr self = stackObj(v, idx);
	SQObjectPtr key = stackObj(v, -2), val = stackObj(v, -1);
	if (_sqtype(key) == OT_NULL) {
		v->Raise("null key");
		return SQ_ERROR;
	}
	switch (_sqtype(self)) {
	case OT_TABLE: _table(self)->NewSlot(key, val); break;
	case OT_CLASS:
		// on a class that has instances, a value other than a function is silently not stored
		_class(self)->NewSlot(v->_sharedstate, key, val, false);
		break;
	case OT_INSTANCE:
		if (!_instance(self)->Set(key, val)) {
			v->RaiseIdxError(key);
			return SQ_ERROR;
		}
		break;
	case OT_ARRAY:
		if (!(sq_isnumeric(key) && tointeger(key) >= 0 && tointeger(key) < _array(self)->Size())) {
			v->RaiseIdxError(key);
			return SQ_ERROR;
		}
		_array(self)->_values[tointeger(key)] = val;
		break;
	default: v->Raise("rawset works only on array/table/class and instance"); return SQ_ERROR;
	}
	v->Pop(2);
	return SQ_OK;
}

// The value is read before it is removed so that it can be pushed. A missing key pushes null,
// because res stays default.
SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
	SQObjectPtr self = stackObj(v, idx);
	SQObjectPtr key = stackObj(v, -1), res;
	if (_sqtype(self) != OT_TABLE) return typeError(v, self, "table");
	_table(self)->Get(key, res);
	_table(self)->Remove(key);
	v->Pop();
	if (pushval) v->Push(res);
	return SQ_OK;
}

// Appends the value on top of the stack and pops it; the array stays in place.
SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr self = stackObj(v, idx);
	if (_sqtype(self) != OT_ARRAY) return typeError(v, self, "array");
	_array(self)->_values.push_back(stackObj(v, -1));
	v->Pop();
	return SQ_OK;
}

// An empty array raises an error. Otherwise the last element is removed and pushed if pushval is
// set.
SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
	SQObjectPtr self = stackObj(v, idx);
	if (_sqtype(self) != OT_ARRAY) return typeError(v, self, "array");
	SQArray *a = _array(self);
	if (a->_values.empty()) {
		v->Raise("empty array");
		return SQ_ERROR;
	}
	SQObjectPtr last = a->_values.back();
	a->_values.pop_back();
	if (pushval) v->Push(last);
	return SQ_OK;
}

// Sizes from 0 to SQ_MAX_ARRAY are accepted, and new slots hold default SQObjectPtr values, which
// are null.
SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
	SQObjectPtr self = stackObj(v, idx);
	if (_sqtype(self) != OT_ARRAY) return typeError(v, self, "array");
	if (newsize < 0 || newsize > SQ_MAX_ARRAY) {
		v->Raise(newsize < 0 ? "negative size" : "array too big");
		return SQ_ERROR;
	}
	_array(self)->_values.resize(newsize);
	return SQ_OK;
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr self = stackObj(v, idx);
	if (_sqtype(self) != OT_ARRAY) return typeError(v, self, "array");
	auto &vals = _array(self)->_values;
	// Two cursors move toward each other and stop when fewer than two unswapped elements remain.
	// Example: for 5 elements it swaps (0,4) and (1,3), and element 2 stays in place.
	for (size_t i = 0, j = vals.size(); i + 1 < j; i++, j--) std::swap(vals[i], vals[j - 1]);
	return SQ_OK;
}

// The index must be within 0 to size-1, and the elements after it shift down one place.
SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
	SQObjectPtr self = stackObj(v, idx);
	if (_sqtype(self) != OT_ARRAY) return typeError(v, self, "array");
	auto &vals = _array(self)->_values;
	if (itemidx < 0 || itemidx >= (SQInteger)vals.size()) {
		v->Raise("index out of range");
		return SQ_ERROR;
	}
	vals.erase(vals.begin() + itemidx);
	return SQ_OK;
}

// destpos may equal the size, which appends. The value on top is popped after it has been
// inserted.
SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
	SQObjectPtr self = stackObj(v, idx);
	if (_sqtype(self) != OT_ARRAY) return typeError(v, self, "array");
	auto &vals = _array(self)->_values;
	if (destpos < 0 || destpos > (SQInteger)vals.size()) {
		v->Raise("index out of range");
		return SQ_ERROR;
	}
	vals.insert(vals.begin() + destpos, stackObj(v, -1));
	v->Pop();
	return SQ_OK;
}

// The target may be a table or userdata. The delegate must be a table, or null to clear it. A
// refusal from SetDelegate is reported as a delegate cycle and leaves the stack unchanged.
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr self = stackObj(v, idx);
	SQObjectPtr d = stackObj(v, -1);
	if (_sqtype(self) != OT_TABLE && _sqtype(self) != OT_USERDATA) return typeError(v, self, "table");
	if (_sqtype(d) != OT_TABLE && _sqtype(d) != OT_NULL) {
		v->Raise("only tables can be delegates");
		return SQ_ERROR;
	}
	if (!_delegable(self)->SetDelegate(_sqtype(d) == OT_TABLE ? _table(d) : nullptr)) {
		v->Raise("delagate cycle");
		return SQ_ERROR;
	}
	v->Pop();
	return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr self = stackObj(v, idx);
	if (_sqtype(self) != OT_TABLE && _sqtype(self) != OT_USERDATA) return typeError(v, self, "table");
	// A target without a delegate pushes null.
	SQTable *d = _delegable(self)->_delegate;
	if (d) v->Push(SQObjectPtr(d));
	else v->Push(SQObjectPtr());
	return SQ_OK;
}

SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr self = stackObj(v, idx), res;
	if (!v->Clone(self, res)) return SQ_ERROR;
	v->Push(res);
	return SQ_OK;
}

// nval is a 0-based free-variable index, and the value on top is popped on success. When a script
// closure's slot holds an outer, the write goes to the shared outer variable; otherwise it
// replaces the slot itself.
SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
	SQObjectPtr self = stackObj(v, idx);
	SQObjectPtr val = stackObj(v, -1);
	if (_sqtype(self) == OT_CLOSURE) {
		SQClosure *c = _closure(self);
		if (nval >= c->Proto()->_outervalues.size()) { v->Raise("invalid free var index"); return SQ_ERROR; }
		SQObjectPtr &slot = c->Outers()[nval];
		if (_sqtype(slot) == OT_OUTER) _outer(slot)->Ref() = val;
		else slot = val;  // a value captured by copy
	} else if (_sqtype(self) == OT_NATIVECLOSURE) {
		SQNativeClosure *c = _nativeclosure(self);
		if (nval >= c->_outervalues.size()) { v->Raise("invalid free var index"); return SQ_ERROR; }
		c->_outervalues[nval] = val;
	} else {
		v->Raise("invalid closure type");
		return SQ_ERROR;
	}
	v->Pop();
	return SQ_OK;
}

// The iterator sits at -1 and starts as null or 0. Each call overwrites it with the next position
// and pushes the key and value above it. At the end it returns SQ_ERROR without raising. Example:
// a 2-element array yields (0, a[0]) and then (1, a[1]), and the third call fails. The caller must
// pop the key and value between calls so that -1 is the iterator again.
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
	if (!validIdx(v, -1)) {
		v->Raise("not enough params in the stack");
		return SQ_ERROR;
	}
	SQObjectPtr self = stackObj(v, idx);
	SQObjectPtr ref = stackObj(v, -1);
	// An iterator that is not an integer is treated as position 0.
	SQInteger pos = _sqtype(ref) == OT_INTEGER ? _integer(ref) : 0;
	switch (_sqtype(self)) {
	case OT_TABLE: {
		SQTable *t = _table(self);
		SQInteger n = t->Next(pos);
		if (n < 0) return SQ_ERROR;
		// The iterator stores n+1, so the next Next(pos) call resumes after node n.
		STK(-1) = (SQInteger)(n + 1);
		v->Push(t->_nodes[n].key);
		v->Push(t->_nodes[n].val);
		return SQ_OK;
	}
	case OT_ARRAY: {
		SQArray *a = _array(self);
		if (pos >= a->Size()) return SQ_ERROR;
		STK(-1) = (SQInteger)(pos + 1);
		v->Push(SQObjectPtr(pos));
		v->Push(a->_values[pos]);
		return SQ_OK;
	}
	case OT_CLASS: {
		SQObjectPtr k, val;
		// A class produces its own iterator value from Next, and it is stored unchanged.
		SQInteger n = _class(self)->Next(ref, k, val);
		if (n < 0) return SQ_ERROR;
		STK(-1) = n;
		v->Push(k);
		v->Push(val);
		return SQ_OK;
	}
	// An instance is walked over its class's member table, and each member's value is read from
	// this instance.
	case OT_INSTANCE: {
		SQInstance *inst = _instance(self);
		SQTable *m = inst->_class->_members;
		SQInteger n = m->Next(pos);
		if (n < 0) return SQ_ERROR;
		STK(-1) = (SQInteger)(n + 1);
		SQObjectPtr val;
		inst->Get(m->_nodes[n].key, val);
		v->Push(m->_nodes[n].key);
		v->Push(val);
		return SQ_OK;
	}
	default: v->Raise("cannot iterate a %s", sqTypeName(_sqtype(self))); return SQ_ERROR;
	}
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) != OT_WEAKREF) {
		v->Raise("the object must be a weakref");
		return SQ_ERROR;
	}
	v->Push(SQObjectPtr(_weakref(o)->_obj));
	return SQ_OK;
}

// The array is emptied by swapping with a new empty vector that uses the same allocator. The old
// elements are released when tmp goes out of scope.
SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
	SQObjectPtr o = stackObj(v, idx);
	switch (_sqtype(o)) {
	case OT_TABLE: _table(o)->Clear(); return SQ_OK;
	case OT_ARRAY: {
		SQValueVector tmp(_array(o)->_values.get_allocator());
		tmp.swap(_array(o)->_values);
		return SQ_OK;
	}
	default: v->Raise("clear only works on table and array"); return SQ_ERROR;
	}
}

// ---------------------------------------------------------------- calls
SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
	// params includes the first argument, so it must be at least 1, and the closure sits just
	// below the arguments. Example: for the stack [closure, root, 5], params 2 is accepted and the
	// closure is at _top-3.
	if (params < 1 || params >= sq_gettop(v)) {
		v->Raise("wrong number of parameters");
		return SQ_ERROR;
	}
	// The closure is copied out of its slot so that it stays alive for the whole call.
	SQObjectPtr clo = v->_stack[v->_top - params - 1];
	SQObjectPtr res;
	bool ok = v->Call(clo, params, v->_top - params, res, raiseerror != 0);
	// A suspended callee keeps its arguments and frames on the stack so that sq_wakeupvm can
	// continue them.
	if (ok && v->_suspended) {  // the frames stay until sq_wakeupvm; the suspend() value is the result
		if (retval) v->Push(res);
		return SQ_OK;
	}
	// Otherwise the arguments are popped and the closure remains for the caller to pop.
	sq_pop(v, params);
	if (!ok) return SQ_ERROR;
	if (retval) v->Push(res);
	return SQ_OK;
}

// The generator on top is not popped. If it cannot be started, the last error goes to the error
// handler only when raiseerror is set.
SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
	SQObjectPtr g = stackObj(v, -1);
	if (_sqtype(g) != OT_GENERATOR) {
		v->Raise("only generators can be resumed");
		return SQ_ERROR;
	}
	if (!v->StartGenerator(_generator(g), -1, false)) {
		if (raiseerror) v->CallErrorHandler(v->_lasterror);
		return SQ_ERROR;
	}
	v->_calls.back()._root = true;
	SQObjectPtr res;
	if (!v->Execute(res, raiseerror != 0)) return SQ_ERROR;
	if (retval) v->Push(res);
	return SQ_OK;
}

// Level 0 is the innermost frame. idx first runs over the closure's outer variables and then over
// locals live at the current instruction, searched from the last entry of _localvarinfos backward.
// It pushes the value and returns its name, or returns null without pushing anything.
const SQChar *sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
	SQInteger n = (SQInteger)v->_calls.size();
	if ((SQInteger)level >= n) return nullptr;
	SQInteger ci_idx = n - 1 - (SQInteger)level;
	SQCallInfo &ci = v->_calls[ci_idx];
	if (_sqtype(ci._closure) != OT_CLOSURE) return nullptr;
	SQClosure *c = _closure(ci._closure);
	SQFunctionProto *fp = c->Proto();
	// frame base of this level
	SQInteger base = ci_idx + 1 < n ? v->_calls[ci_idx + 1]._prevstkbase : v->_stackbase;
	SQUnsignedInteger nouters = (SQUnsignedInteger)fp->_outervalues.size();
	if (idx < nouters) {
		const SQObjectPtr &slot = c->Outers()[idx];
		v->Push(_sqtype(slot) == OT_OUTER ? _outer(slot)->Ref() : slot);
		return _stringval(fp->_outervalues[idx]._name);
	}
	idx -= nouters;
	// _ip already points past the executing instruction, so one is subtracted, and a frame that
	// has not started yet is clamped to 0.
	SQInteger pc = ci._ip - fp->_code.data() - 1;
	if (pc < 0) pc = 0;
	for (SQInteger i = (SQInteger)fp->_localvarinfos.size() - 1; i >= 0; i--) {
		SQLocalVarInfo &li = fp->_localvarinfos[i];
		// _end_op is the first instruction after the local's scope: a fault there no longer sees it
		if (li._start_op <= pc && li._end_op > pc) {
			if (idx == 0) {
				v->Push(v->_stack[base + li._pos]);
				return _stringval(li._name);
			}
			idx--;
		}
	}
	return nullptr;
}

// Native free variables have no names, so a fixed marker string is returned instead.
const SQChar *sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
	SQObjectPtr &o = stackObj(v, idx);
	if (_sqtype(o) == OT_CLOSURE) {
		SQClosure *c = _closure(o);
		if (nval >= c->Proto()->_outervalues.size()) return nullptr;
		const SQObjectPtr &slot = c->Outers()[nval];
		v->Push(_sqtype(slot) == OT_OUTER ? _outer(slot)->Ref() : slot);
		return _stringval(c->Proto()->_outervalues[nval]._name);
	}
	if (_sqtype(o) == OT_NATIVECLOSURE) {
		SQNativeClosure *c = _nativeclosure(o);
		if (nval >= c->_outervalues.size()) return nullptr;
		v->Push(c->_outervalues[nval]);
		return "@NATIVE";
	}
	return nullptr;
}

// Meant to be returned straight from a native, as in return sq_throwerror(v, msg). A null message
// is stored as an empty string.
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar *err) {
	v->_lasterror = v->_sharedstate->Str(err ? err : "");
	return SQ_ERROR;
}

// The object on top, of any type, becomes the last error and is popped.
SQRESULT sq_throwobject(HSQUIRRELVM v) {
	v->_lasterror = stackObj(v, -1);
	v->Pop();
	return SQ_ERROR;
}

void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }
void sq_getlasterror(HSQUIRRELVM v) { v->Push(v->_lasterror); }

// ---------------------------------------------------------------- raw objects
SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po) {
	// Copies the type and value without adding a reference, so the handle stays valid only while
	// something else holds the object; sq_addref pins it.
	SQObjectPtr &o = stackObj(v, idx);
	po->_type = o._type;
	po->_unVal = o._unVal;
	return SQ_OK;
}

void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { v->Push(SQObjectPtr(obj)); }

// Host references are counted in the shared _refs table, keyed by object. The first call inserts a
// count of 1 and later calls increment it. Values that are not reference-counted are ignored.
void sq_addref(HSQUIRRELVM v, HSQOBJECT *po) {
	if (!ISREFCOUNTED(po->_type)) return;
	SQTable *refs = _table(v->_sharedstate->_refs);
	SQTable::Node *n = refs->FindNode(*po);
	if (n) n->val = (SQInteger)(_integer(n->val) + 1);
	else refs->NewSlot(*po, SQObjectPtr((SQInteger)1));
}

// Returns true once the host no longer holds the object, and also for values that are not
// reference-counted. An object that was never added returns false. Example: after two sq_addref
// calls, the first release returns false with the count at 1 and the second removes the entry and
// returns true.
SQBool sq_release(HSQUIRRELVM v, HSQOBJECT *po) {
	if (!ISREFCOUNTED(po->_type)) return SQTrue;
	SQTable *refs = _table(v->_sharedstate->_refs);
	SQTable::Node *n = refs->FindNode(*po);
	if (!n) return SQFalse;
	SQInteger c = _integer(n->val) - 1;
	if (c <= 0) {
		SQObject key = *po;
		refs->Remove(key);
		return SQTrue;
	}
	n->val = c;
	return SQFalse;
}

SQUnsignedInteger sq_getrefcount(HSQUIRRELVM v, HSQOBJECT *po) {
	if (!ISREFCOUNTED(po->_type)) return 0;
	SQTable::Node *n = _table(v->_sharedstate->_refs)->FindNode(*po);
	return n ? (SQUnsignedInteger)_integer(n->val) : 0;
}

// Only resets the handle; it does not release any reference taken with sq_addref.
void sq_resetobject(HSQOBJECT *po) {
	po->_type = OT_NULL;
	po->_unVal.raw = 0;
}

const SQChar *sq_objtostring(const HSQOBJECT *o) { return o->_type == OT_STRING ? o->_unVal.pString->_val : nullptr; }
SQBool sq_objtobool(const HSQOBJECT *o) { return sqIsFalse(*o) ? SQFalse : SQTrue; }
// Non-numeric objects give 0, and floats are converted by the same rule as in sq_getinteger.
SQInteger sq_objtointeger(const HSQOBJECT *o) {
	if (o->_type == OT_INTEGER) return o->_unVal.nInteger;
	if (o->_type == OT_FLOAT) return sqFloatToInt(o->_unVal.fFloat);
	return 0;
}
SQFloat sq_objtofloat(const HSQOBJECT *o) {
	if (o->_type == OT_FLOAT) return o->_unVal.fFloat;
	if (o->_type == OT_INTEGER) return (SQFloat)o->_unVal.nInteger;
	return 0;
}
SQUserPointer sq_objtouserpointer(const HSQOBJECT *o) { return o->_type == OT_USERPOINTER ? o->_unVal.pUserPointer : nullptr; }

SQInteger sq_collectgarbage(HSQUIRRELVM v) { return sqCollectGarbage(v->_sharedstate); }
// The array produced by sqResurrectUnreachable is pushed whatever value it holds.
SQRESULT sq_resurrectunreachable(HSQUIRRELVM v) {
	SQObjectPtr arr;
	sqResurrectUnreachable(v->_sharedstate, arr);
	v->Push(arr);
	return SQ_OK;
}

// Both serialization entry points raise an error and return SQ_ERROR.
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC, SQUserPointer) {
	v->Raise("closure serialization is not supported");
	return SQ_ERROR;
}
SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC, SQUserPointer) {
	v->Raise("closure serialization is not supported");
	return SQ_ERROR;
}

// A zero-byte request is raised to 1 byte. The old-size and size arguments of realloc and free are
// not used.
void *sq_malloc(SQUnsignedInteger size) { return malloc(size ? size : 1); }
void *sq_realloc(void *p, SQUnsignedInteger, SQUnsignedInteger newsize) { return realloc(p, newsize ? newsize : 1); }
void sq_free(void *p, SQUnsignedInteger) { free(p); }

// Level counts outward from the innermost frame. Script frames report the line for their
// instruction offset; a script function without a name gives a null funcname. Native frames report
// their name or "unknown", the source "NATIVE" and line -1.
SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos *si) {
	SQInteger n = (SQInteger)v->_calls.size();
	if (level < 0 || level >= n) return SQ_ERROR;
	SQCallInfo &ci = v->_calls[n - 1 - level];
	if (_sqtype(ci._closure) == OT_CLOSURE) {
		SQFunctionProto *fp = _closure(ci._closure)->Proto();
		si->funcname = _sqtype(fp->_name) == OT_STRING ? _stringval(fp->_name) : nullptr;
		si->source = _sqtype(fp->_sourcename) == OT_STRING ? _stringval(fp->_sourcename) : "unknown";
		si->line = fp->GetFrameLine(ci._ip - fp->_code.data());
	} else {
		SQNativeClosure *nc = _nativeclosure(ci._closure);
		si->funcname = _sqtype(nc->_name) == OT_STRING ? _stringval(nc->_name) : "unknown";
		si->source = "NATIVE";
		si->line = -1;
	}
	return SQ_OK;
}

// Follows the same rules as sq_seterrorhandler: a closure, native closure or null is installed and
// popped, and anything else is ignored.
void sq_setdebughook(HSQUIRRELVM v) {
	SQObjectPtr o = stackObj(v, -1);
	if (_sqtype(o) == OT_CLOSURE || _sqtype(o) == OT_NATIVECLOSURE || _sqtype(o) == OT_NULL) {
		v->_sharedstate->_debughook = o;
		v->Pop();
	}
}

// A positive n sets the limit and anything else stores 0; every call also resets the instruction
// counter.
void sq_setinstructionlimit(HSQUIRRELVM v, SQInteger n) {
	v->_sharedstate->_instrlimit = n > 0 ? n : 0;
	v->_sharedstate->_instrcount = 0;
}

// A non-positive byte count stores 0.
void sq_setmemorylimit(HSQUIRRELVM v, SQInteger bytes) { v->_sharedstate->_memlimit = bytes > 0 ? size_t(bytes) : 0; }

SQInteger sq_getmemoryused(HSQUIRRELVM v) { return SQInteger(v->_sharedstate->_memused); }

// Only flags the request on the VM; the value handed back to the suspended caller starts as null.
SQRESULT sq_suspendvm(HSQUIRRELVM v) {
	v->_suspend_requested = true;
	v->_suspendvalue.Null();
	return -666;  // returned by a native to suspend the thread
}

// Continues a VM that is suspended. With resumedret, the value popped from the top is written into
// _suspend_target as the result at the suspension point; otherwise null is written there.
// Execution restarts at the saved entry, and its result is pushed when retval is set.
SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror) {
	if (!v->_suspended) {
		v->Raise("cannot resume a vm that is not running any code");
		return SQ_ERROR;
	}
	SQObjectPtr arg;
	if (resumedret) {
		arg = v->Top();
		v->Pop();
	}
	if (throwerror) {
		v->Raise("thread woken up with an error");
	}
	v->_stack[v->_suspend_target] = arg;
	v->_suspended = 0;
	v->_resume_entry = v->_suspend_entry;
	SQObjectPtr res;
	if (!v->Execute(res, raiseerror != 0)) return SQ_ERROR;
	if (retval) v->Push(res);
	return SQ_OK;
}

}  // extern "C"
