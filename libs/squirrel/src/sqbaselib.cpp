// Base library (global functions) and the default delegates of every type.
#include "sqvm.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// Index n of the current native call's arguments; 1 is `this` (the value a delegate method was
// called on) and the script's own arguments start at 2.
#define ARG(n) (v->StackGet(n))
#define NARGS() (sq_gettop(v))

// Pushes o and returns 1, which tells the VM that the function's result is on top of the stack;
// returning 0 instead gives the script null.
static SQInteger retObj(HSQUIRRELVM v, const SQObjectPtr &o) {
	v->Push(o);
	return 1;
}

// Builds the message from the actual argument: integers and floats show their value, anything else
// its type name, so passing 3 where a string is wanted reads "expected 'string' got '3'". The
// 64-byte buffer and the %.50s cap keep the text bounded.
static SQRESULT argTypeError(HSQUIRRELVM v, SQInteger n, const char *expected) {
	const SQObjectPtr &o = ARG(n);
	char buf[64];
	switch (_sqtype(o)) {
	case OT_INTEGER: snprintf(buf, sizeof buf, "%lld", (long long)_integer(o)); break;
	case OT_FLOAT: sqFormatFloat(buf, sizeof buf, _float(o)); break;
	default: snprintf(buf, sizeof buf, "%s", sqTypeName(_sqtype(o)));
	}
	v->Raise("wrong argument type, expected '%s' got '%.50s'", expected, buf);
	return SQ_ERROR;
}

// ---------------------------------------------------------------- base library
static SQInteger base_print(HSQUIRRELVM v) {
	SQObjectPtr s;
	// ToString can fail (for example when a _tostring metamethod throws); its error is already
	// raised, so SQ_ERROR just passes it on.
	if (!v->ToString(ARG(2), s)) return SQ_ERROR;
	// The text goes only to the print function the host installed; with none set, the call does
	// nothing and still succeeds.
	if (v->_sharedstate->_printfunc) v->_sharedstate->_printfunc(v, "%s", _stringval(s));
	return 0;
}
static SQInteger base_error(HSQUIRRELVM v) {
	SQObjectPtr s;
	if (!v->ToString(ARG(2), s)) return SQ_ERROR;
	if (v->_sharedstate->_errorfunc) v->_sharedstate->_errorfunc(v, "%s", _stringval(s));
	return 0;
}
static SQInteger base_array(HSQUIRRELVM v) {
	SQInteger n = tointeger(ARG(2));
	// Both bounds are checked before allocating, so array(-1) and array(SQ_MAX_ARRAY + 1) raise
	// instead of creating anything.
	if (n < 0) return v->Raise("negative size"), SQ_ERROR;
	if (n > SQ_MAX_ARRAY) return v->Raise("array too big"), SQ_ERROR;
	SQArray *a = SQArray::Create(v->_sharedstate, n);
	if (NARGS() > 2)
		for (auto &e : a->_values) e = ARG(3);
	return retObj(v, SQObjectPtr(a));
}
static SQInteger base_assert(HSQUIRRELVM v) {
	// Any value sqIsFalse accepts fails the assertion; all others pass and the function returns
	// null.
	if (sqIsFalse(ARG(2))) return sq_throwerror(v, "assertion failed");
	return 0;
}
static SQInteger base_type(HSQUIRRELVM v) { return retObj(v, v->_sharedstate->Str(sqTypeName(_sqtype(ARG(2))))); }
static SQInteger base_compilestring(HSQUIRRELVM v) {
	const SQChar *name = "unnamedbuffer";
	if (NARGS() > 2) {
		if (_sqtype(ARG(3)) != OT_STRING) return argTypeError(v, 3, "string");
		name = _stringval(ARG(3));
	}
	SQObjectPtr src = ARG(2);
	// SQFalse keeps the compiler from sending errors to the error handler; on success the compiled
	// closure is left on the stack, and returning 1 makes it the result.
	if (SQ_FAILED(sq_compilebuffer(v, _stringval(src), _string(src)->_len, name, SQFalse))) return SQ_ERROR;
	return 1;
}
static SQInteger base_callee(HSQUIRRELVM v) {
	// The last call frame is this native function itself, so n - 2 is the function that called
	// callee(); with calls [main, f, callee] the result is f. Fewer than two frames means there is
	// no caller.
	SQInteger n = (SQInteger)v->_calls.size();
	if (n < 2) return v->Raise("no closure in the calls stack"), SQ_ERROR;
	return retObj(v, v->_calls[n - 2]._closure);
}
static SQInteger base_getroottable(HSQUIRRELVM v) { return retObj(v, v->_roottable); }
static SQInteger base_setroottable(HSQUIRRELVM v) {
	// The old root is held before sq_setroottable replaces it, so it stays alive and can be
	// returned.
	SQObjectPtr old = v->_roottable;
	v->Push(ARG(2));
	if (SQ_FAILED(sq_setroottable(v))) return SQ_ERROR;
	return retObj(v, old);
}
static SQInteger base_getconsttable(HSQUIRRELVM v) { return retObj(v, v->_sharedstate->_consts); }
static SQInteger base_setconsttable(HSQUIRRELVM v) {
	SQObjectPtr old = v->_sharedstate->_consts;
	v->Push(ARG(2));
	if (SQ_FAILED(sq_setconsttable(v))) return SQ_ERROR;
	return retObj(v, old);
}
static SQInteger base_seterrorhandler(HSQUIRRELVM v) {
	// The handler is pushed because sq_seterrorhandler takes it from the stack top; the function
	// returns null.
	v->Push(ARG(2));
	sq_seterrorhandler(v);
	return 0;
}
static SQInteger base_setdebughook(HSQUIRRELVM v) {
	v->Push(ARG(2));
	sq_setdebughook(v);
	return 0;
}
static SQInteger base_enabledebuginfo(HSQUIRRELVM v) {
	// Any truthy argument turns debug info on; a false-like value turns it off.
	sq_enabledebuginfo(v, sqIsFalse(ARG(2)) ? SQFalse : SQTrue);
	return 0;
}
static SQInteger base_collectgarbage(HSQUIRRELVM v) { return retObj(v, SQObjectPtr(sq_collectgarbage(v))); }
static SQInteger base_resurrectunreachable(HSQUIRRELVM v) {
	SQObjectPtr arr;
	// Returns whatever sqResurrectUnreachable stores into arr, which starts as null.
	sqResurrectUnreachable(v->_sharedstate, arr);
	return retObj(v, arr);
}
// Does nothing and returns null.
static SQInteger base_dummy(HSQUIRRELVM) { return 0; }

// Returns 0, so the script gets null, when sq_stackinfos rejects the level; otherwise it returns a
// table with func, src, line and locals.
static SQInteger stackInfosTable(HSQUIRRELVM v, SQInteger level) {
	SQStackInfos si;
	if (SQ_FAILED(sq_stackinfos(v, level, &si))) return 0;
	SQSharedState *ss = v->_sharedstate;
	SQTable *t = SQTable::Create(ss, 4);
	// The table is held by an SQObjectPtr while its slots are filled, so it stays referenced
	// during the allocations that follow; lo does the same for the locals table.
	SQObjectPtr to(t);
	// A frame with no function name or source shows "unknown" instead.
	t->NewSlot(ss->Str("func"), si.funcname ? ss->Str(si.funcname) : ss->Str("unknown"));
	t->NewSlot(ss->Str("src"), ss->Str(si.source ? si.source : "unknown"));
	t->NewSlot(ss->Str("line"), SQObjectPtr(si.line));
	SQTable *locals = SQTable::Create(ss, 0);
	SQObjectPtr lo(locals);
	// sq_getlocal pushes the value of local number seq and returns its name; the loop reads and
	// pops each value and stops at the first null name, so locals holds every local the level
	// reports.
	for (SQUnsignedInteger seq = 0;; seq++) {
		const SQChar *name = sq_getlocal(v, (SQUnsignedInteger)level, seq);
		if (!name) break;
		SQObjectPtr val = v->Top();
		v->Pop();
		locals->NewSlot(ss->Str(name), val);
	}
	t->NewSlot(ss->Str("locals"), lo);
	return retObj(v, to);
}
static SQInteger base_getstackinfos(HSQUIRRELVM v) { return stackInfosTable(v, tointeger(ARG(2))); }

// threads
static SQInteger base_newthread(HSQUIRRELVM v) {
	SQObjectPtr fn = ARG(2);
	// Passed to sq_newthread as the new thread's initial stack size.
	SQInteger ss = 1024;
	HSQUIRRELVM t = sq_newthread(v, ss);
	// The new thread is only created here and given its function; the result is the thread that
	// sq_newthread left on top of the stack, to be started later with call.
	t->_threadfunc = fn;
	return 1;
}
static SQInteger base_suspend(HSQUIRRELVM v) {
	// only the thread's own script frames can be parked; a native in between could not be resumed
	if (v->_nnativecalls != 2) return v->Raise("cannot suspend through native calls/metamethods"), SQ_ERROR;
	// Only the request and the value are recorded here; the function itself returns normally.
	v->_suspend_requested = true;
	// With no argument, null is the value handed out on suspension.
	v->_suspendvalue = NARGS() > 1 ? ARG(2) : SQObjectPtr();
	return 0;
}

// One native function to register: nparams and mask go to sq_setparamscheck, where a positive
// count is exact, a negative one -n means at least n (both counting `this`), 0 means no count
// check, and mask gives one type character per argument.
struct RegEntry {
	const char *name;
	SQFUNCTION f;
	SQInteger nparams;
	const char *mask;
};

// The list ends at the entry with a null name. Each closure is pushed so that sq_setparamscheck
// applies to the stack top, then popped before it is stored under its name in t.
static void regFuncs(HSQUIRRELVM v, SQTable *t, const RegEntry *e) {
	for (; e->name; e++) {
		SQNativeClosure *nc = SQNativeClosure::Create(v->_sharedstate, e->f, 0);
		SQObjectPtr o(nc);
		nc->_name = v->_sharedstate->Str(e->name);
		v->Push(o);
		sq_setparamscheck(v, e->nparams, e->mask);
		v->Pop();
		t->NewSlot(v->_sharedstate->Str(e->name), o);
	}
}

// For example "array" with -2 and ".n" needs at least `this` and a size, with the size a number;
// "callee" with 0 accepts any count.
static const RegEntry kBaseFuncs[] = {
	{"print", base_print, 2, nullptr},
	{"error", base_error, 2, nullptr},
	{"array", base_array, -2, ".n"},
	{"assert", base_assert, 2, nullptr},
	{"type", base_type, 2, nullptr},
	{"compilestring", base_compilestring, -2, ".ss"},
	{"callee", base_callee, 0, nullptr},
	{"getroottable", base_getroottable, 1, nullptr},
	{"setroottable", base_setroottable, 2, nullptr},
	{"getconsttable", base_getconsttable, 1, nullptr},
	{"setconsttable", base_setconsttable, 2, nullptr},
	{"getstackinfos", base_getstackinfos, 2, ".n"},
	{"newthread", base_newthread, 2, ".c"},
	{"suspend", base_suspend, -1, nullptr},
	{"seterrorhandler", base_seterrorhandler, 2, nullptr},
	{"setdebughook", base_setdebughook, 2, nullptr},
	{"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
	{"collectgarbage", base_collectgarbage, 0, nullptr},
	{"resurrectunreachable", base_resurrectunreachable, 0, nullptr},
	{"dummy", base_dummy, 0, nullptr},
	{nullptr, nullptr, 0, nullptr}};

// Puts the base functions in the root table, then adds constants describing the build: version
// string and number, and the byte sizes of a character, an integer and a float.
void sqRegisterBaseLib(SQVM *v) {
	SQTable *root = _table(v->_roottable);
	regFuncs(v, root, kBaseFuncs);
	SQSharedState *ss = v->_sharedstate;
	root->NewSlot(ss->Str("_version_"), ss->Str(SQUIRREL_VERSION));
	root->NewSlot(ss->Str("_versionnumber_"), SQObjectPtr((SQInteger)SQUIRREL_VERSION_NUMBER));
	root->NewSlot(ss->Str("_charsize_"), SQObjectPtr((SQInteger)sizeof(SQChar)));
	root->NewSlot(ss->Str("_intsize_"), SQObjectPtr((SQInteger)sizeof(SQInteger)));
	root->NewSlot(ss->Str("_floatsize_"), SQObjectPtr((SQInteger)sizeof(SQFloat)));
}

// ---------------------------------------------------------------- shared delegate members
static SQInteger dd_tostring(HSQUIRRELVM v) {
	SQObjectPtr s;
	if (!v->ToString(ARG(1), s)) return SQ_ERROR;
	return retObj(v, s);
}
static SQInteger dd_weakref(HSQUIRRELVM v) {
	// sq_weakref pushes a weak reference to argument 1, which becomes the result.
	sq_weakref(v, 1);
	return 1;
}
static SQInteger dd_len(HSQUIRRELVM v) {
	// A negative size means sq_getsize has already raised an error for a value with no length.
	SQInteger n = sq_getsize(v, 1);
	if (n < 0) return SQ_ERROR;
	return retObj(v, SQObjectPtr(n));
}
static SQInteger dd_rawget(HSQUIRRELVM v) {
	v->Push(ARG(2));
	// The key is pushed because sq_rawget takes it from the stack top; on success the value it
	// leaves there is the result.
	return SQ_SUCCEEDED(sq_rawget(v, 1)) ? 1 : SQ_ERROR;
}
static SQInteger dd_rawset(HSQUIRRELVM v) {
	// Key and then value are pushed in the order sq_rawset reads them; the function returns null.
	v->Push(ARG(2));
	v->Push(ARG(3));
	if (SQ_FAILED(sq_rawset(v, 1))) return SQ_ERROR;
	return 0;
}
static SQInteger dd_rawin(HSQUIRRELVM v) {
	bool r = false;
	SQObjectPtr k = ARG(2), o = ARG(1);
	if (!v->In(k, o, r)) return SQ_ERROR;
	return retObj(v, SQObjectPtr(r));
}
static SQInteger dd_clear(HSQUIRRELVM v) {
	if (SQ_FAILED(sq_clear(v, 1))) return SQ_ERROR;
	return 0;
}

// ---------------------------------------------------------------- table
static SQInteger table_rawdelete(HSQUIRRELVM v) {
	v->Push(ARG(2));
	// SQTrue asks sq_rawdeleteslot to push the removed value, which becomes the result.
	if (SQ_FAILED(sq_rawdeleteslot(v, 1, SQTrue))) return SQ_ERROR;
	return 1;
}
static SQInteger table_setdelegate(HSQUIRRELVM v) {
	v->Push(ARG(2));
	if (SQ_FAILED(sq_setdelegate(v, 1))) return SQ_ERROR;
	// Unlike rawset, setdelegate returns the table itself.
	return retObj(v, ARG(1));
}
static SQInteger table_getdelegate(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getdelegate(v, 1)) ? 1 : SQ_ERROR; }

// The "t" masks limit the first argument to tables; entries with "." or nullptr accept any
// receiver type here.
static const RegEntry kTableDD[] = {
	{"len", dd_len, 1, "t"},
	{"rawget", dd_rawget, 2, "t"},
	{"rawset", dd_rawset, 3, "t"},
	{"rawdelete", table_rawdelete, 2, "t"},
	{"rawin", dd_rawin, 2, "t"},
	{"weakref", dd_weakref, 1, nullptr},
	{"tostring", dd_tostring, 1, "."},
	{"clear", dd_clear, 1, "."},
	{"setdelegate", table_setdelegate, 2, ".t|o"},
	{"getdelegate", table_getdelegate, 1, "."},
	{nullptr, nullptr, 0, nullptr}};

// ---------------------------------------------------------------- array
#define ARR(n) (_array(ARG(n))->_values)

// The methods that change an array (append, extend, insert, resize, reverse, sort, apply, clear) return
// null, as rawset and clear on tables, classes and instances do: scripts cannot chain them.

static SQInteger array_append(HSQUIRRELVM v) {
	// Checked before pushing, so the array never grows past SQ_MAX_ARRAY elements.
	if ((SQInteger)ARR(1).size() >= SQ_MAX_ARRAY) return v->Raise("array too big"), SQ_ERROR;
	ARR(1).push_back(ARG(2));
	return 0;
}
static SQInteger array_extend(HSQUIRRELVM v) {
	// The source is copied first so that a.extend(a) works: [1,2] becomes [1,2,1,2] without
	// inserting from the vector that is itself growing.
	SQValueVector src = ARR(2);
	if (ARR(1).size() + src.size() > (size_t)SQ_MAX_ARRAY) return v->Raise("array too big"), SQ_ERROR;
	ARR(1).insert(ARR(1).end(), src.begin(), src.end());
	return 0;
}
static SQInteger array_pop(HSQUIRRELVM v) {
	auto &a = ARR(1);
	if (a.empty()) return v->Raise("empty array"), SQ_ERROR;
	SQObjectPtr last = a.back();
	a.pop_back();
	return retObj(v, last);
}
static SQInteger array_top(HSQUIRRELVM v) {
	auto &a = ARR(1);
	if (a.empty()) return v->Raise("top() on a empty array"), SQ_ERROR;
	return retObj(v, a.back());
}
static SQInteger array_insert(HSQUIRRELVM v) {
	auto &a = ARR(1);
	SQInteger idx = tointeger(ARG(2));
	// An index equal to the size is allowed and appends: [1,2].insert(2, 9) gives [1,2,9], while
	// index 3 raises.
	if (idx < 0 || idx > (SQInteger)a.size()) return v->Raise("index out of range"), SQ_ERROR;
	if ((SQInteger)a.size() >= SQ_MAX_ARRAY) return v->Raise("array too big"), SQ_ERROR;
	a.insert(a.begin() + idx, ARG(3));
	return 0;
}
static SQInteger array_remove(HSQUIRRELVM v) {
	auto &a = ARR(1);
	SQInteger idx = tointeger(ARG(2));
	// The index must name an existing element; the removed value is returned.
	if (idx < 0 || idx >= (SQInteger)a.size()) return v->Raise("idx out of range"), SQ_ERROR;
	SQObjectPtr val = a[idx];
	a.erase(a.begin() + idx);
	return retObj(v, val);
}
static SQInteger array_resize(HSQUIRRELVM v) {
	auto &a = ARR(1);
	SQInteger n = tointeger(ARG(2));
	if (n < 0) return v->Raise("negative size"), SQ_ERROR;
	if (n > SQ_MAX_ARRAY) return v->Raise("array too big"), SQ_ERROR;
	// Without a fill value, new slots are null; shrinking drops the tail and growing keeps the
	// existing elements.
	SQObjectPtr fill = NARGS() > 2 ? ARG(3) : SQObjectPtr();
	a.resize(n, fill);
	return 0;
}
static SQInteger array_reverse(HSQUIRRELVM v) {
	sq_arrayreverse(v, 1);
	return 0;
}

// Compares two values for sort: the user function's result or the default ordering.
static bool sortCompare(HSQUIRRELVM v, const SQObjectPtr &fn, const SQObjectPtr &a, const SQObjectPtr &b, SQInteger &res) {
	SQSharedState *ss = v->_sharedstate;
	// Every comparison counts toward the instruction limit when one is set, so a sort with a slow
	// comparator can still be stopped.
	if (ss->_instrlimit > 0 && ++ss->_instrcount > ss->_instrlimit) return v->Raise("instruction limit exceeded");
	if (_sqtype(fn) == OT_NULL) return v->ObjCmp(a, b, res);
	SQObjectPtr args[2] = {a, b}, r;
	// The comparator is called with the root table as `this` and the two elements as parameters.
	if (!v->CallMeta(fn, v->_roottable, 2, args, r)) {
		if (_sqtype(v->_lasterror) == OT_NULL) v->Raise("compare func failed");  // 'throw null'
		return false;
	}
	// Only integers and floats are accepted; a result of 0.5 is truncated to 0 and so counts as
	// equal.
	if (!sq_isnumeric(r)) return v->Raise("numeric value expected as return value of the compare function");
	res = tointeger(r);  // a float result is truncated
	return true;
}

// Moves a[root] down the heap a[0..bottom] (children of i at 2i and 2i+1).
static bool siftDown(HSQUIRRELVM v, const SQObjectPtr &fn, std::vector<SQObjectPtr> &a, size_t root, size_t bottom) {
	// The loop ends once root has no child inside a[0..bottom].
	while (root * 2 <= bottom) {
		size_t child = root * 2;
		// With two children, r <= 0 means the left one is not greater, so the right one is taken;
		// child ends up at the larger of the two.
		if (child != bottom) {
			SQInteger r;
			if (!sortCompare(v, fn, a[child], a[child + 1], r)) return false;
			if (r <= 0) child++;
		}
		SQInteger r;
		// The heap is in order once the root is not smaller than its larger child.
		if (!sortCompare(v, fn, a[root], a[child], r)) return false;
		if (r >= 0 || child == root) break;  // the root's "children" are 0 and 1; never loop on itself
		std::swap(a[root], a[child]);
		root = child;
	}
	return true;
}

// Heap sort, so that elements that compare equal end in the same order as in other Squirrel 3
// interpreters; it works on a copy and so stays in bounds whatever the comparison function does.
static SQInteger array_sort(HSQUIRRELVM v) {
	SQObjectPtr fn = NARGS() > 1 ? ARG(2) : SQObjectPtr();
	SQObjectPtr arr = ARG(1);
	// All swaps happen on this copy, so a failing comparator leaves the array unchanged.
	std::vector<SQObjectPtr> a(_array(arr)->_values.begin(), _array(arr)->_values.end());
	size_t n = a.size();
	if (n > 1) {
		// Builds the heap from index n/2 down to 0: for n = 5 the loop sifts 2, 1 and 0.
		for (size_t i = n / 2 + 1; i-- > 0;)
			if (!siftDown(v, fn, a, i, n - 1)) return SQ_ERROR;
		// Each step moves the current maximum a[0] to the end of the unsorted part and restores
		// the heap over a[0..i-1]; i stays unsigned, so the loop ends after i = 1.
		for (size_t i = n - 1; i >= 1; i--) {
			std::swap(a[0], a[i]);
			if (!siftDown(v, fn, a, 0, i - 1)) return SQ_ERROR;
		}
	}
	// The sorted copy is written back only after every comparison succeeds.
	_array(arr)->_values.assign(a.begin(), a.end());
	return 0;
}

// Slice bounds: negative ones count from the end; a start after the end is "wrong indexes" (checked
// first, as Squirrel 3.0 does), an end past the length or a start still before 0 "slice out of range".
static const char *sliceBounds(SQInteger &s, SQInteger &e, SQInteger len) {
	// Example with len 5: slice(-2) gives s 3 and e 5; slice(4, 2) is "wrong indexes"; slice(0, 7)
	// is "slice out of range".
	if (s < 0) s += len;
	if (e < 0) e += len;
	if (s > e) return "wrong indexes";
	if (e > len || s < 0) return "slice out of range";
	return nullptr;
}

static SQInteger array_slice(HSQUIRRELVM v) {
	auto &a = ARR(1);
	SQInteger len = (SQInteger)a.size();
	SQInteger s = tointeger(ARG(2)), e = NARGS() > 2 ? tointeger(ARG(3)) : len;
	if (const char *err = sliceBounds(s, e, len)) return v->Raise("%s", err), SQ_ERROR;
	SQArray *r = SQArray::Create(v->_sharedstate, 0);
	// Copies the elements from s up to, but not including, e.
	r->_values.assign(a.begin() + s, a.begin() + e);
	return retObj(v, SQObjectPtr(r));
}

static SQInteger array_map(HSQUIRRELVM v) {
	SQObjectPtr arr = ARG(1), fn = ARG(2);
	SQArray *r = SQArray::Create(v->_sharedstate, 0);
	SQObjectPtr ro(r);
	// The size is read again each time because fn may change the array while map runs.
	for (SQInteger i = 0; i < _array(arr)->Size(); i++) {
		SQObjectPtr e = _array(arr)->_values[i], res;
		// fn gets the array as `this` and the element as its one parameter; its result is appended
		// to the new array.
		if (!v->CallMeta(fn, arr, 1, &e, res)) return SQ_ERROR;
		r->_values.push_back(res);
	}
	return retObj(v, ro);
}
static SQInteger array_apply(HSQUIRRELVM v) {
	SQObjectPtr arr = ARG(1), fn = ARG(2);
	for (SQInteger i = 0; i < _array(arr)->Size(); i++) {
		SQObjectPtr e = _array(arr)->_values[i], res;
		if (!v->CallMeta(fn, arr, 1, &e, res)) return SQ_ERROR;
		// The write-back is skipped when the callback has shrunk the array below i.
		if (i < _array(arr)->Size()) _array(arr)->_values[i] = res;
	}
	return 0;
}
static SQInteger array_reduce(HSQUIRRELVM v) {
	SQObjectPtr arr = ARG(1), fn = ARG(2);
	SQArray *a = _array(arr);
	// An empty array gives null and a one-element array gives that element without calling fn. For
	// [1,2,3] with a sum function, acc goes 1, then 3, then 6.
	if (a->Size() == 0) return 0;
	SQObjectPtr acc = a->_values[0];
	for (SQInteger i = 1; i < _array(arr)->Size(); i++) {
		SQObjectPtr args[2] = {acc, _array(arr)->_values[i]}, res;
		if (!v->CallMeta(fn, arr, 2, args, res)) return SQ_ERROR;
		acc = res;
	}
	return retObj(v, acc);
}
static SQInteger array_filter(HSQUIRRELVM v) {
	SQObjectPtr arr = ARG(1), fn = ARG(2);
	SQArray *r = SQArray::Create(v->_sharedstate, 0);
	SQObjectPtr ro(r);
	for (SQInteger i = 0; i < _array(arr)->Size(); i++) {
		SQObjectPtr e = _array(arr)->_values[i], res;
		// The callback gets the index and the element; elements whose result is truthy are kept in
		// order.
		SQObjectPtr args[2] = {SQObjectPtr(i), e};
		if (!v->CallMeta(fn, arr, 2, args, res)) return SQ_ERROR;
		if (!sqIsFalse(res)) r->_values.push_back(e);
	}
	return retObj(v, ro);
}
static SQInteger array_find(HSQUIRRELVM v) {
	auto &a = ARR(1);
	for (size_t i = 0; i < a.size(); i++)
		if (v->IsEqual(a[i], ARG(2))) return retObj(v, SQObjectPtr((SQInteger)i));
	return 0;
}

static const RegEntry kArrayDD[] = {
	{"len", dd_len, 1, "a"},
	{"append", array_append, 2, "a"},
	{"push", array_append, 2, "a"},
	{"extend", array_extend, 2, "aa"},
	{"pop", array_pop, 1, "a"},
	{"top", array_top, 1, "a"},
	{"insert", array_insert, 3, "an"},
	{"remove", array_remove, 2, "an"},
	{"resize", array_resize, -2, "an"},
	{"sort", array_sort, -1, "ac"},
	{"reverse", array_reverse, 1, "a"},
	{"slice", array_slice, -1, "ann"},
	{"weakref", dd_weakref, 1, nullptr},
	{"tostring", dd_tostring, 1, "."},
	{"clear", dd_clear, 1, "."},
	{"map", array_map, 2, "ac"},
	{"apply", array_apply, 2, "ac"},
	{"reduce", array_reduce, 2, "ac"},
	{"filter", array_filter, 2, "ac"},
	{"find", array_find, 2, "a."},
	{nullptr, nullptr, 0, nullptr}};

// ---------------------------------------------------------------- string
// A string's number: with '.', 'e' or 'E' in it a float, otherwise a decimal integer; the longest
// prefix that parses counts, leading white space is skipped, and nothing parsed is an error.
static bool parseNumber(const SQString *str, SQObjectPtr &out) {
	// The copy ends in a NUL, which strtod and strtoll need to stop at the string's length. For
	// example "12abc" gives 12, "1e3" gives 1000.0 and "abc" fails.
	std::string text(str->_val, (size_t)str->_len);
	const char *p = text.c_str();
	char *end;
	if (text.find_first_of(".eE") != std::string::npos) {
		double d = strtod(p, &end);
		out = (SQFloat)d;
	} else {
		errno = 0;
		long long r = strtoll(p, &end, 10);
		out = (SQInteger)r;
	}
	// Success only when at least one character was consumed.
	return end != p;
}
static SQInteger string_tointeger(HSQUIRRELVM v) {
	SQObjectPtr r;
	// The text is parsed into an integer or a float first and then converted, so "1.5" goes
	// through a float.
	if (!parseNumber(_string(ARG(1)), r)) return v->Raise("cannot convert the string"), SQ_ERROR;
	return retObj(v, SQObjectPtr(tointeger(r)));
}
static SQInteger string_tofloat(HSQUIRRELVM v) {
	SQObjectPtr r;
	if (!parseNumber(_string(ARG(1)), r)) return v->Raise("cannot convert the string"), SQ_ERROR;
	return retObj(v, SQObjectPtr(tofloat(r)));
}
static SQInteger string_slice(HSQUIRRELVM v) {
	SQString *s = _string(ARG(1));
	SQInteger len = s->_len;
	SQInteger st = tointeger(ARG(2)), e = NARGS() > 2 ? tointeger(ARG(3)) : len;
	if (const char *err = sliceBounds(st, e, len)) return v->Raise("%s", err), SQ_ERROR;
	// Builds a new string from the bounds: "hello".slice(1, -1) gives s 1 and e 4, so "ell".
	return retObj(v, v->_sharedstate->Str(s->_val + st, e - st));
}
static SQInteger string_find(HSQUIRRELVM v) {
	SQString *s = _string(ARG(1)), *sub = _string(ARG(2));
	SQInteger start = NARGS() > 2 ? tointeger(ARG(3)) : 0;
	// C-string search from start (both texts end at their first NUL); nothing is found at or past the end,
	// not even "" (as in Squirrel 3.0)
	if (start < 0 || start >= s->_len) return 0;
	// The match position is the offset from the string's start, not from start: "abcabc".find("c",
	// 3) gives 5.
	const char *hit = strstr(s->_val + start, sub->_val);
	if (!hit) return 0;
	return retObj(v, SQObjectPtr((SQInteger)(hit - s->_val)));
}
static SQInteger string_case(HSQUIRRELVM v, bool upper) {
	SQString *s = _string(ARG(1));
	std::string r(s->_val, (size_t)s->_len);
	// Each byte goes through unsigned char first, since passing a negative char to toupper or
	// tolower is undefined; the length is kept, embedded NULs included.
	for (auto &c : r) c = (char)(upper ? toupper((unsigned char)c) : tolower((unsigned char)c));
	return retObj(v, v->_sharedstate->Str(r.data(), (SQInteger)r.size()));
}
static SQInteger string_tolower(HSQUIRRELVM v) { return string_case(v, false); }
static SQInteger string_toupper(HSQUIRRELVM v) { return string_case(v, true); }

static const RegEntry kStringDD[] = {
	{"len", dd_len, 1, "s"},
	{"tointeger", string_tointeger, 1, "s"},
	{"tofloat", string_tofloat, 1, "s"},
	{"tostring", dd_tostring, 1, "."},
	{"slice", string_slice, -1, "snn"},
	{"find", string_find, -2, "ssn"},
	{"tolower", string_tolower, 1, "s"},
	{"toupper", string_toupper, 1, "s"},
	{"weakref", dd_weakref, 1, nullptr},
	{nullptr, nullptr, 0, nullptr}};

// ---------------------------------------------------------------- numbers
static SQInteger number_tointeger(HSQUIRRELVM v) {
	const SQObjectPtr &o = ARG(1);
	if (_sqtype(o) == OT_FLOAT) {
		return retObj(v, SQObjectPtr(sqFloatToInt(_float(o))));
	}
	return retObj(v, SQObjectPtr(_integer(o)));
}
static SQInteger number_tofloat(HSQUIRRELVM v) {
	const SQObjectPtr &o = ARG(1);
	if (_sqtype(o) == OT_FLOAT) return retObj(v, o);
	return retObj(v, SQObjectPtr((SQFloat)_integer(o)));
}
static SQInteger number_tochar(HSQUIRRELVM v) {
	const SQObjectPtr &o = ARG(1);
	// The integer becomes one char, so 65 gives "A".
	char c = (char)tointeger(o);
	return retObj(v, v->_sharedstate->Str(&c, 1));
}

static const RegEntry kNumberDD[] = {
	{"tointeger", number_tointeger, 1, "n|b"},
	{"tofloat", number_tofloat, 1, "n|b"},
	{"tostring", dd_tostring, 1, "."},
	{"tochar", number_tochar, 1, "n|b"},
	{"weakref", dd_weakref, 1, nullptr},
	{nullptr, nullptr, 0, nullptr}};

// ---------------------------------------------------------------- closures
// call and acall run the function as a call that reports its errors: an error inside reaches the error
// handler at this boundary (even when a try around the call catches it later); pcall and pacall do not.
static SQInteger callWith(HSQUIRRELVM v, bool raiseerror) {
	// n counts the closure (argument 1), then `this` and the parameters, so f.call(obj, 1, 2) has
	// n 4 and calls f with 3 arguments.
	SQInteger n = NARGS();
	SQObjectPtr fn = ARG(1), res;
	// arguments 2.. become this and the parameters
	SQInteger base = v->_top;
	// Room for the function and its n - 1 arguments above the current top is reserved before
	// pushing.
	if (!v->GrowStack(base + n + 1)) return v->Raise("stack overflow"), SQ_ERROR;
	v->Push(fn);
	for (SQInteger i = 2; i <= n; i++) v->Push(ARG(i));
	// The arguments start at base + 1, right after the pushed function.
	bool ok = v->Call(fn, n - 1, base + 1, res, raiseerror);
	while (v->_top > base) v->Pop();
	if (!ok) return SQ_ERROR;
	return retObj(v, res);
}
static SQInteger closure_call(HSQUIRRELVM v) { return callWith(v, true); }
static SQInteger closure_pcall(HSQUIRRELVM v) { return callWith(v, false); }
static SQInteger acallWith(HSQUIRRELVM v, bool raiseerror) {
	SQObjectPtr fn = ARG(1), arr = ARG(2), res;
	// The values are copied so the pushed arguments do not depend on the array while the callee
	// runs. The first element is `this`: f.acall([obj, 1]) calls f with 2 arguments.
	auto vals = _array(arr)->_values;
	if (vals.empty()) return v->Raise("wrong number of parameters"), SQ_ERROR;  // not even `this`
	SQInteger base = v->_top;
	if (!v->GrowStack(base + (SQInteger)vals.size() + 1)) return v->Raise("stack overflow"), SQ_ERROR;
	v->Push(fn);
	for (auto &e : vals) v->Push(e);
	bool ok = v->Call(fn, (SQInteger)vals.size(), base + 1, res, raiseerror);
	while (v->_top > base) v->Pop();
	if (!ok) return SQ_ERROR;
	return retObj(v, res);
}
static SQInteger closure_acall(HSQUIRRELVM v) { return acallWith(v, true); }
static SQInteger closure_pacall(HSQUIRRELVM v) { return acallWith(v, false); }
static SQInteger closure_bindenv(HSQUIRRELVM v) {
	// sq_bindenv leaves the bound copy of the closure on the stack, and that copy is the result.
	if (SQ_FAILED(sq_bindenv(v, 1))) return SQ_ERROR;
	return 1;
}
static SQInteger closure_getinfos(HSQUIRRELVM v) {
	SQSharedState *ss = v->_sharedstate;
	SQTable *t = SQTable::Create(ss, 0);
	SQObjectPtr to(t);
	const SQObjectPtr &o = ARG(1);
	if (_sqtype(o) == OT_CLOSURE) {
		SQFunctionProto *fp = _closure(o)->Proto();
		SQArray *params = SQArray::Create(ss, 0);
		SQObjectPtr po(params);
		// parameters: this, the named ones, then vargv and "..." for a varargs function
		SQInteger nnamed = fp->_nparams + (fp->_varparams ? 1 : 0);
		// The names are read from the first nnamed local-variable slots of the prototype.
		for (SQInteger i = 0; i < nnamed; i++) params->_values.push_back(fp->_localvarinfos[i]._name);
		if (fp->_varparams) params->_values.push_back(ss->Str("..."));
		SQArray *defs = SQArray::Create(ss, 0);
		SQObjectPtr dobj(defs);
		const SQObjectSpan vals = _closure(o)->Outers();  // the default values follow the free variables
		// Skips as many entries as the prototype has outer values and collects the rest as default
		// values.
		for (SQInteger i = (SQInteger)fp->_outervalues.size(); i < vals.size(); i++) defs->_values.push_back(vals[i]);
		t->NewSlot(ss->Str("native"), SQObjectPtr(false));
		t->NewSlot(ss->Str("name"), fp->_name);
		t->NewSlot(ss->Str("src"), fp->_sourcename);
		t->NewSlot(ss->Str("parameters"), po);
		t->NewSlot(ss->Str("varargs"), SQObjectPtr((SQInteger)(fp->_varparams ? 1 : 0)));
		t->NewSlot(ss->Str("defparams"), dobj);
	} else {
		SQNativeClosure *nc = _nativeclosure(o);
		t->NewSlot(ss->Str("native"), SQObjectPtr(true));
		t->NewSlot(ss->Str("name"), nc->_name);
		// Gives the count registered with sq_setparamscheck, and typecheck gives the type masks as
		// integers.
		t->NewSlot(ss->Str("paramscheck"), SQObjectPtr(nc->_nparamscheck));
		SQObjectPtr tco;  // null when the native declared no argument types
		if (!nc->_typecheck.empty()) {
			SQArray *tc = SQArray::Create(ss, 0);
			tco = SQObjectPtr(tc);
			for (SQInteger m : nc->_typecheck) tc->_values.push_back(SQObjectPtr(m));
		}
		t->NewSlot(ss->Str("typecheck"), tco);
	}
	return retObj(v, to);
}

static const RegEntry kClosureDD[] = {
	{"call", closure_call, -2, "c"},
	{"pcall", closure_pcall, -2, "c"},
	{"acall", closure_acall, 2, "ca"},
	{"pacall", closure_pacall, 2, "ca"},
	{"bindenv", closure_bindenv, 2, "ct|y|x"},
	{"getinfos", closure_getinfos, 1, "c"},
	{"tostring", dd_tostring, 1, "."},
	{"weakref", dd_weakref, 1, nullptr},
	{nullptr, nullptr, 0, nullptr}};

// ---------------------------------------------------------------- generators
static SQInteger generator_getstatus(HSQUIRRELVM v) {
	// Indexed by the generator's _state, so the array's order must match its state values.
	static const char *names[] = {"running", "suspended", "dead"};
	return retObj(v, v->_sharedstate->Str(names[_generator(ARG(1))->_state]));
}
static const RegEntry kGeneratorDD[] = {
	{"getstatus", generator_getstatus, 1, "g"},
	{"tostring", dd_tostring, 1, "."},
	{"weakref", dd_weakref, 1, nullptr},
	{nullptr, nullptr, 0, nullptr}};

// ---------------------------------------------------------------- threads
bool sqThreadCall(SQVM *caller, SQVM *t, SQInteger nargs, const SQObjectPtr *args, SQObjectPtr &res, bool wakeup);

static SQInteger thread_call(HSQUIRRELVM v) {
	SQVM *t = _thread(ARG(1));
	std::vector<SQObjectPtr> args;
	for (SQInteger i = 2; i <= NARGS(); i++) args.push_back(ARG(i));
	SQObjectPtr res;
	// keep holds a reference to the thread so that t stays valid even if the script drops its last
	// reference during the call.
	SQObjectPtr keep = ARG(1);
	// Every argument after the thread is passed on, with wakeup false; the thread's result becomes
	// this call's result.
	if (!sqThreadCall(v, t, (SQInteger)args.size(), args.data(), res, false)) return SQ_ERROR;
	return retObj(v, res);
}
static SQInteger thread_wakeup(HSQUIRRELVM v) {
	SQVM *t = _thread(ARG(1));
	// wakeup passes exactly one value to the thread, null if none is given.
	SQObjectPtr arg = NARGS() > 1 ? ARG(2) : SQObjectPtr(), res;
	SQObjectPtr keep = ARG(1);
	if (!sqThreadCall(v, t, 1, &arg, res, true)) return SQ_ERROR;
	return retObj(v, res);
}
static SQInteger thread_getstatus(HSQUIRRELVM v) {
	SQVM *t = _thread(ARG(1));
	// A suspended thread reports "suspended" even if it has frames; otherwise a thread with no
	// call frames is "idle".
	const char *s = t->_suspended ? "suspended" : (t->_calls.empty() ? "idle" : "running");
	return retObj(v, v->_sharedstate->Str(s));
}
static SQInteger thread_getstackinfos(HSQUIRRELVM v) {
	SQVM *t = _thread(ARG(1));
	SQInteger level = tointeger(ARG(2));
	// The table is built on thread t's stack, then popped there and pushed on v; when there is no
	// such level, the result is null.
	SQInteger r = stackInfosTable(t, level);
	if (r <= 0) return 0;
	SQObjectPtr o = t->Top();
	t->Pop();
	return retObj(v, o);
}
static const RegEntry kThreadDD[] = {
	{"call", thread_call, -1, "v"},
	{"wakeup", thread_wakeup, -1, "v"},
	{"getstatus", thread_getstatus, 1, "v"},
	{"getstackinfos", thread_getstackinfos, 2, "vn"},
	{"tostring", dd_tostring, 1, "."},
	{"weakref", dd_weakref, 1, nullptr},
	{nullptr, nullptr, 0, nullptr}};

// ---------------------------------------------------------------- classes and instances
static SQInteger class_getattributes(HSQUIRRELVM v) {
	// Without a member name, null is pushed, which asks sq_getattributes for the class's own
	// attributes.
	v->Push(NARGS() > 1 ? ARG(2) : SQObjectPtr());
	return SQ_SUCCEEDED(sq_getattributes(v, 1)) ? 1 : SQ_ERROR;
}
static SQInteger class_setattributes(HSQUIRRELVM v) {
	// Key and attribute value are pushed in the order sq_setattributes reads them; the result is
	// what it leaves on the stack.
	v->Push(ARG(2));
	v->Push(ARG(3));
	return SQ_SUCCEEDED(sq_setattributes(v, 1)) ? 1 : SQ_ERROR;
}
static SQInteger class_newmember(HSQUIRRELVM v) {
	// The value, attributes and static flag are optional and default to null, null and false; any
	// truthy fifth argument makes the member static.
	SQObjectPtr self = ARG(1), key = ARG(2), val = NARGS() > 2 ? ARG(3) : SQObjectPtr();
	SQObjectPtr attrs = NARGS() > 3 ? ARG(4) : SQObjectPtr();
	bool bstatic = NARGS() > 4 && !sqIsFalse(ARG(5));
	return v->NewClassMember(self, key, val, attrs, bstatic, true) ? 0 : SQ_ERROR;
}
static SQInteger class_rawnewmember(HSQUIRRELVM v) {
	// Differs from newmember only in the last argument passed to NewClassMember.
	SQObjectPtr self = ARG(1), key = ARG(2), val = NARGS() > 2 ? ARG(3) : SQObjectPtr();
	SQObjectPtr attrs = NARGS() > 3 ? ARG(4) : SQObjectPtr();
	bool bstatic = NARGS() > 4 && !sqIsFalse(ARG(5));
	return v->NewClassMember(self, key, val, attrs, bstatic, false) ? 0 : SQ_ERROR;
}
static SQInteger class_instance(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_createinstance(v, 1)) ? 1 : SQ_ERROR; }
static SQInteger class_getbase(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getbase(v, 1)) ? 1 : SQ_ERROR; }

// For example "newmember" with -3 needs at least the class, a key and a value.
static const RegEntry kClassDD[] = {
	{"getattributes", class_getattributes, 2, "y."},
	{"setattributes", class_setattributes, 3, "y.."},
	{"rawget", dd_rawget, 2, "y"},
	{"rawset", dd_rawset, 3, "y"},
	{"rawin", dd_rawin, 2, "y"},
	{"newmember", class_newmember, -3, "y"},
	{"rawnewmember", class_rawnewmember, -3, "y"},
	{"instance", class_instance, 1, "y"},
	{"getbase", class_getbase, 1, "y"},
	{"tostring", dd_tostring, 1, "."},
	{"weakref", dd_weakref, 1, nullptr},
	{nullptr, nullptr, 0, nullptr}};

static SQInteger instance_getclass(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getclass(v, 1)) ? 1 : SQ_ERROR; }
static const RegEntry kInstanceDD[] = {
	{"getclass", instance_getclass, 1, "x"},
	{"rawget", dd_rawget, 2, "x"},
	{"rawset", dd_rawset, 3, "x"},
	{"rawin", dd_rawin, 2, "x"},
	{"tostring", dd_tostring, 1, "."},
	{"weakref", dd_weakref, 1, nullptr},
	{nullptr, nullptr, 0, nullptr}};

static SQInteger weakref_ref(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getweakrefval(v, 1)) ? 1 : SQ_ERROR; }
static const RegEntry kWeakrefDD[] = {
	{"ref", weakref_ref, 1, "r"},
	{"tostring", dd_tostring, 1, "."},
	{"weakref", dd_weakref, 1, nullptr},
	{nullptr, nullptr, 0, nullptr}};

// The table is held by o before regFuncs fills it, so it stays referenced while the closures are
// allocated.
static SQObjectPtr makeDelegate(SQVM *v, const RegEntry *e) {
	SQTable *t = SQTable::Create(v->_sharedstate, 0);
	SQObjectPtr o(t);
	regFuncs(v, t, e);
	return o;
}

// Builds one method table per value type and stores it in the shared state; several functions,
// such as dd_tostring and dd_weakref, appear in more than one table, each entry with its own mask.
void sqInitDefaultDelegates(SQVM *v) {
	SQSharedState *ss = v->_sharedstate;
	ss->_table_dd = makeDelegate(v, kTableDD);
	ss->_array_dd = makeDelegate(v, kArrayDD);
	ss->_string_dd = makeDelegate(v, kStringDD);
	ss->_number_dd = makeDelegate(v, kNumberDD);
	ss->_closure_dd = makeDelegate(v, kClosureDD);
	ss->_generator_dd = makeDelegate(v, kGeneratorDD);
	ss->_thread_dd = makeDelegate(v, kThreadDD);
	ss->_class_dd = makeDelegate(v, kClassDD);
	ss->_instance_dd = makeDelegate(v, kInstanceDD);
	ss->_weakref_dd = makeDelegate(v, kWeakrefDD);
}
