// The virtual machine: call frames on the VM's own stack, the dispatch loop, object operations.
#include "sqvm.h"
#include "sqopcodes.h"
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

// Indexed by the MT_ metamethod ids, so the order must match that enum. Init interns each name
// into _metamethodnames at the same index, and every GetMetaMethod lookup uses those interned
// strings as keys.
static const char *kMetaNames[MT_LAST] = {"_add", "_sub", "_mul", "_div", "_unm", "_modulo", "_set", "_get",
	"_typeof", "_nexti", "_cmp", "_call", "_cloned", "_newslot", "_delslot", "_tostring", "_newmember", "_inherited"};

// Starts the intern table with 256 zeroed buckets and creates the registry, constants and refs
// tables empty. It interns the metamethod names, the constructor name and the out-of-memory
// message in advance, so Run reports a failed allocation by reusing that string instead of
// creating one. The main VM is registered as the first thread.
void SQSharedState::Init(SQVM *mainvm) {
	_strcap = 256;
	_strings = (SQString **)calloc(_strcap, sizeof(SQString *));
	_registry = SQObjectPtr(SQTable::Create(this, 0));
	_consts = SQObjectPtr(SQTable::Create(this, 0));
	_refs = SQObjectPtr(SQTable::Create(this, 0));
	for (int i = 0; i < MT_LAST; i++) _metamethodnames[i] = Str(kMetaNames[i]);
	_constructorname = Str("constructor");
	_oomerror = Str("out of memory");
	_threads.push_back(mainvm);
}

// Drops the shared tables, the handler, the hook and every default delegate table. The interned
// names stay alive until releaseNames runs.
void SQSharedState::Finalize() {
	_registry.Null();
	_consts.Null();
	_refs.Null();
	_errorhandler.Null();
	_debughook.Null();
	_table_dd.Null(); _array_dd.Null(); _string_dd.Null(); _number_dd.Null(); _closure_dd.Null();
	_generator_dd.Null(); _thread_dd.Null(); _class_dd.Null(); _instance_dd.Null(); _weakref_dd.Null();
}

// Kept apart from Finalize and reached through sqSharedStateReleaseNames, so the owner of the
// shared state decides when the interned names go relative to the string table.
static void releaseNames(SQSharedState *ss) {
	for (auto &n : ss->_metamethodnames) n.Null();
	ss->_constructorname.Null();
	ss->_oomerror.Null();  // interned like the names: released before the string table goes
}
void sqSharedStateReleaseNames(SQSharedState *ss) { releaseNames(ss); }

// A new VM starts with 1024 stack slots and room for 64 frames; GrowStack enlarges the stack
// later. Only the main VM is added to the shared thread list, by Init.
SQVM *sqNewVM(SQSharedState *ss) {
	SQVM *v = new SQVM();
	v->_otype = OT_THREAD;
	v->_sharedstate = ss;
	v->_stack.resize(1024);
	v->_calls.reserve(64);
	return v;
}

// The order matters: weak references to this VM are cleared and it leaves the object chain before
// Finalize drops what it holds. Then it is removed from the shared thread list and deleted, so the
// pointer must not be used after this call.
void SQVM::Release() {
	NullWeakRef();
	RemoveFromChain();
	Finalize();
	auto &th = _sharedstate->_threads;
	for (size_t i = 0; i < th.size(); i++)
		if (th[i] == this) { th.erase(th.begin() + i); break; }
	delete this;
}

// Visits every slot up to the vector's size, including slots above _top, the closure of each frame
// and the four per-thread values.
void SQVM::EnumRefs(void (*f)(SQObject &, void *), void *ud) {
	for (SQInteger i = 0; i < (SQInteger)_stack.size(); i++) f(_stack[i], ud);
	for (auto &c : _calls) f(c._closure, ud);
	f(_lasterror, ud);
	f(_roottable, ud);
	f(_suspendvalue, ud);
	f(_threadfunc, ud);
}

// Outers are closed first, so captured locals are copied out of the stack before the stack is
// nulled below.
void SQVM::Finalize() {
	CloseOuters(0);
	// running generator frames hold a reference to their generator
	std::vector<SQGenerator *> gens;
	// Each running generator is marked dead, and its reference is released only after _calls is
	// cleared. A generator destroyed by that release is then no longer reachable from any frame.
	for (auto &c : _calls)
		if (c._generator) {
			c._generator->_state = eDead;
			gens.push_back(c._generator);
		}
	_calls.clear();
	for (SQGenerator *g : gens) sqRelease(OT_GENERATOR, SQObjectValue{.pGenerator = g});
	_etraps.clear();
	for (auto &s : _stack) s.Null();
	_top = _stackbase = 0;
	_lasterror.Null();
	_roottable.Null();
	_suspendvalue.Null();
	_threadfunc.Null();
}

// Never shrinks. It doubles from the current size until the request fits and caps the result at
// SQ_MAX_STACK; for example, size 1024 and need 3000 gives 2048 and then 4096. It fails only when
// the request itself is over the cap. Resizing may move the vector's storage, which is why Run
// reloads stk after anything that can push.
bool SQVM::GrowStack(SQInteger needed) {
	if (needed <= (SQInteger)_stack.size()) return true;
	if (needed > SQ_MAX_STACK) return false;
	SQInteger n = (SQInteger)_stack.size() * 2;
	while (n < needed) n *= 2;
	if (n > SQ_MAX_STACK) n = SQ_MAX_STACK;
	_stack.resize(n);
	return true;
}

// Compares as C strings, so the match stops at the first NUL of the object's text.
bool sqStreq(const SQObject &a, const SQChar *s) { return a._type == OT_STRING && strcmp(_stringval(a), s) == 0; }

// ---------------------------------------------------------------- errors
bool SQVM::Raise(const SQChar *fmt, ...) {
	// Messages longer than 511 characters are cut off. The text becomes an interned string in
	// _lasterror, and the function returns false so callers can write return Raise(...).
	char buf[512];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	_lasterror = _sharedstate->Str(buf);
	return false;
}

// Error messages name strings and numbers by their value (floats with 14 digits, unlike tostring's
// shorter form) and anything else, bools included, by its type.
static void keyText(const SQObject &key, char *buf, size_t n) {
	// Strings are cut to 50 characters; a float key such as 0.1 prints as 0.1 and 1e20 as 1e+20.
	switch (key._type) {
	case OT_STRING: snprintf(buf, n, "%.50s", _stringval(key)); break;
	case OT_INTEGER: snprintf(buf, n, "%lld", (long long)_integer(key)); break;
	case OT_FLOAT: snprintf(buf, n, "%.14g", (double)_float(key)); break;
	default: snprintf(buf, n, "%s", sqTypeName(key._type));
	}
}

// The 64-byte buffer bounds the key text, so integers and floats fit whole and strings are already
// limited to 50 characters.
bool SQVM::RaiseIdxError(const SQObject &key) {
	char buf[64];
	keyText(key, buf, sizeof buf);
	return Raise("the index '%s' does not exist", buf);
}

// Returns at once when no handler is set, or when the handler itself raised this error, so a
// failing handler does not recurse. The handler is called as handler(error) with the root table as
// this, and its result is ignored.
void SQVM::CallErrorHandler(const SQObjectPtr &e) {
	SQObjectPtr h = _sharedstate->_errorhandler;
	if (_sqtype(h) == OT_NULL || _inerrorhandler) return;
	_inerrorhandler = true;
	// The handler must be able to report the very limit that raised the
	// error: it gets a few frames beyond the call limits and a budget of
	// instructions of its own (still bounded, so a looping handler stops).
	_limitheadroom = SQ_ERROR_HANDLER_HEADROOM;
	SQSharedState *ss = _sharedstate;
	const size_t savedheadroom = ss->_memheadroom;
	ss->_memheadroom = SQ_ERROR_HANDLER_MEMORY;
	SQInteger savedcount = ss->_instrcount;
	ss->_instrcount = 0;
	// The handler's own errors would overwrite _lasterror, so the original error is kept and
	// restored afterwards.
	SQObjectPtr saved = _lasterror;
	if (GrowStack(_top + 2)) {
		SQInteger base = _top;
		Push(h);
		Push(_roottable);
		Push(e);
		SQObjectPtr ret;
		// Two arguments, this and the error, starting at base + 1; raiseerror is false so a
		// failure inside the handler does not call the handler again. The pops return _top to
		// where it was.
		Call(h, 2, base + 1, ret, false);
		while (_top > base) Pop();
	}
	// Restored in reverse order of setup, so the normal instruction count, memory headroom and
	// frame limits apply again once the handler returns.
	_lasterror = saved;
	ss->_instrcount = savedcount;
	ss->_memheadroom = savedheadroom;
	_limitheadroom = 0;
	_inerrorhandler = false;
}

// ---------------------------------------------------------------- strings of values
void sqFormatFloat(SQChar *buf, size_t n, SQFloat f) { snprintf(buf, n, "%g", (double)f); }

// Decimal text of an integer (what "%lld" prints) without going through printf; returns its length.
SQInteger sqFormatInt(SQChar *buf, SQInteger v) {
	// Digits are produced least significant first into tmp, then copied out in reverse. Negation
	// is done in unsigned arithmetic, so the most negative integer converts too:
	// -9223372036854775808 becomes the unsigned 9223372036854775808 and prints with its sign.
	// Example: -120 fills tmp with "021" and writes "-120", returning 4. The buffer must hold 21
	// characters plus the terminator.
	char tmp[24];
	int n = 0;
	SQUnsignedInteger u = v < 0 ? 0ULL - (SQUnsignedInteger)v : (SQUnsignedInteger)v;
	do {
		tmp[n++] = (char)('0' + u % 10);
		u /= 10;
	} while (u);
	SQInteger len = 0;
	if (v < 0) buf[len++] = '-';
	while (n) buf[len++] = tmp[--n];
	buf[len] = '\0';
	return len;
}

// A string comes back as the same object. Integers use sqFormatInt, floats use %g (six significant
// digits, so 1.0/3 prints 0.333333), and bools and null get fixed words. Any other value prints
// its type name and address in parentheses.
SQObjectPtr SQVM::PrintObj(const SQObjectPtr &o) {
	char buf[128];
	switch (_sqtype(o)) {
	case OT_STRING: return o;
	case OT_INTEGER: return _sharedstate->Str(buf, sqFormatInt(buf, _integer(o)));
	case OT_FLOAT: sqFormatFloat(buf, sizeof buf, _float(o)); break;
	case OT_BOOL: return _sharedstate->Str(_integer(o) ? "true" : "false");
	case OT_NULL: return _sharedstate->Str("null");
	default: snprintf(buf, sizeof buf, "(%s : 0x%p)", sqTypeName(_sqtype(o)), (void *)_refcounted(o)); break;
	}
	return _sharedstate->Str(buf);
}

// Only instances, tables and userdata may have _tostring; tables and userdata find it through
// their delegate chain. When the metamethod raises, false is returned with its error in
// _lasterror.
bool SQVM::ToString(const SQObjectPtr &o, SQObjectPtr &res) {
	if (_sqtype(o) == OT_INSTANCE || _sqtype(o) == OT_TABLE || _sqtype(o) == OT_USERDATA) {
		SQObjectPtr mm;
		bool has = _sqtype(o) == OT_INSTANCE ? _instance(o)->GetMetaMethod(MT_TOSTRING, mm)
											 : _delegable(o)->GetMetaMethod(this, MT_TOSTRING, mm);
		if (has) {
			SQObjectPtr r;
			if (!CallMeta(mm, o, 0, nullptr, r)) return false;
			if (_sqtype(r) == OT_STRING) {
				res = r;
				return true;
			}
			// any other result: the object's plain text
		}
	}
	res = PrintObj(o);
	return true;
}

// The text PrintObj gives a string, number, bool or null, written into buf (at least 64 characters) unless
// it is a string already: concatenation then makes no string object for it. False for other values.
static bool sqPlainText(const SQObjectPtr &o, SQChar *buf, const SQChar *&text, SQInteger &len) {
	switch (_sqtype(o)) {
	// For a string the text points into the string object itself, so the caller must keep the
	// value alive while it uses the text.
	case OT_STRING: text = _stringval(o); len = _string(o)->_len; return true;
	case OT_INTEGER: text = buf; len = sqFormatInt(buf, _integer(o)); return true;
	case OT_FLOAT: sqFormatFloat(buf, 64, _float(o)); text = buf; len = (SQInteger)strlen(buf); return true;
	case OT_BOOL: text = _integer(o) ? "true" : "false"; len = _integer(o) ? 4 : 5; return true;
	case OT_NULL: text = "null"; len = 4; return true;
	default: return false;
	}
}

// Each side uses its direct text when it has one; otherwise it goes through ToString, a's
// _tostring running before b's. sa and sb keep those result strings alive while their text is
// copied. Example: "x" + 1.5 joins "x" and "1.5" into "x1.5". The joined text is built in the
// shared scratch pad and interned by Str.
bool SQVM::StringCat(const SQObjectPtr &a, const SQObjectPtr &b, SQObjectPtr &dest) {
	SQChar bufa[64], bufb[64];
	const SQChar *ta, *tb;
	SQInteger la, lb;
	SQObjectPtr sa, sb;  // the text of other values (through _tostring), in the order a, b
	if (!sqPlainText(a, bufa, ta, la)) {
		if (!ToString(a, sa)) return false;
		ta = _stringval(sa);
		la = _string(sa)->_len;
	}
	if (!sqPlainText(b, bufb, tb, lb)) {
		if (!ToString(b, sb)) return false;
		tb = _stringval(sb);
		lb = _string(sb)->_len;
	}
	// Checked before asking for the scratch pad, so an oversized result never allocates.
	if (la + lb > SQ_MAX_STRING) return Raise("string too long");
	SQChar *buf = _sharedstate->GetScratchPad(la + lb);
	memcpy(buf, ta, la);
	memcpy(buf + la, tb, lb);
	dest = _sharedstate->Str(buf, la + lb);
	return true;
}

const SQChar *sqGetTypeName(const SQObjectPtr &o) { return sqTypeName(_sqtype(o)); }

// An instance asks its class's _typeof, and a table or userdata asks its delegate chain; the
// metamethod's result is returned as is. Without one, the built-in type name is used.
bool SQVM::TypeOf(const SQObjectPtr &o, SQObjectPtr &dest) {
	SQObjectPtr mm;
	if (_sqtype(o) == OT_INSTANCE && _instance(o)->GetMetaMethod(MT_TYPEOF, mm)) return CallMeta(mm, o, 0, nullptr, dest);
	if ((_sqtype(o) == OT_TABLE || _sqtype(o) == OT_USERDATA) && _delegable(o)->GetMetaMethod(this, MT_TYPEOF, mm))
		return CallMeta(mm, o, 0, nullptr, dest);
	dest = _sharedstate->Str(sqTypeName(_sqtype(o)));
	return true;
}

// Only the delegates are searched, not the object itself: a table holding its own _add key does
// not get that metamethod. Raw Get is used, so _get is never triggered, and the walk stops after
// 1000 tables so a cyclic chain ends.
bool SQDelegable::GetMetaMethod(SQVM *v, int mm, SQObjectPtr &res) {
	if (!_delegate) return false;
	// look through the delegate chain without triggering metamethods
	SQTable *d = _delegate;
	int guard = 0;
	while (d && guard++ < 1000) {
		if (d->Get(v->_sharedstate->_metamethodnames[mm], res)) return true;
		d = d->_delegate;
	}
	return false;
}

// ---------------------------------------------------------------- arithmetic
static const char kOpChars[] = {'+', '-', '*', '/', '%'};

// op is 0 to 4 for + - * / %, the order of kOpChars and mms. Run passes i.op - OP_ADD, which
// relies on OP_ADD through OP_MOD being consecutive in the enum. Integer addition, subtraction and
// multiplication are done in unsigned arithmetic and wrap, so the maximum integer plus 1 gives the
// minimum.
bool SQVM::Arith(int op, SQObjectPtr &dest, const SQObjectPtr &a, const SQObjectPtr &b) {
	SQObjectType ta = _sqtype(a), tb = _sqtype(b);
	if (ta == OT_INTEGER && tb == OT_INTEGER) {
		SQInteger x = _integer(a), y = _integer(b);
		SQUnsignedInteger ux = (SQUnsignedInteger)x, uy = (SQUnsignedInteger)y;
		switch (op) {
		case 0: dest = (SQInteger)(ux + uy); return true;
		case 1: dest = (SQInteger)(ux - uy); return true;
		case 2: dest = (SQInteger)(ux * uy); return true;
		case 3:
			if (y == 0) return Raise("division by zero");
			// Dividing the minimum integer by -1 overflows in signed arithmetic, so -1 is handled
			// by unsigned negation, which gives the minimum integer back for that one input.
			if (y == -1) dest = (SQInteger)(0ULL - ux);
			else dest = x / y;
			return true;
		case 4:
			// Integer modulo by zero is no error: it yields the left operand, so 5 % 0 is 5.
			// Modulo by -1 is 0 for every x, which also avoids the signed overflow for the minimum
			// integer.
			if (y == 0) { dest = x; return true; }
			if (y == -1) dest = (SQInteger)0;
			else dest = x % y;
			return true;
		}
	}
	// A float with a float or an integer uses float arithmetic, so float division by zero gives an
	// infinity or NaN, not an error.
	if ((ta & SQOBJECT_NUMERIC) && (tb & SQOBJECT_NUMERIC)) {
		SQFloat x = tofloat(a), y = tofloat(b);
		switch (op) {
		case 0: dest = x + y; return true;
		case 1: dest = x - y; return true;
		case 2: dest = x * y; return true;
		case 3: dest = x / y; return true;
		case 4: dest = fmodf(x, y); return true;
		}
	}
	// Only + concatenates, and either side being a string is enough: 1 + "a" gives "1a", and a
	// table on the other side is converted through ToString.
	if (op == 0 && (ta == OT_STRING || tb == OT_STRING)) return StringCat(a, b, dest);
	static const int mms[] = {MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_MODULO};
	// The metamethod is looked up on the left operand only; 1 + instance raises even when the
	// instance's class defines _add.
	if (ta == OT_INSTANCE || ta == OT_TABLE || ta == OT_USERDATA) {
		SQObjectPtr mm;
		bool has = ta == OT_INSTANCE ? _instance(a)->GetMetaMethod(mms[op], mm) : _delegable(a)->GetMetaMethod(this, mms[op], mm);
		if (has) return CallMeta(mm, a, 1, &b, dest);
	}
	return Raise("arith op %c on between '%s' and '%s'", kOpChars[op], sqTypeName(ta), sqTypeName(tb));
}

// Unlike Arith, op is the opcode itself. The shift count is masked to 0..63, so 1 << 65 gives 2.
// OP_SHR shifts the signed value, while OP_USHR shifts the unsigned bits so zeros come in from the
// top.
bool SQVM::Bitwise(int op, SQObjectPtr &dest, const SQObjectPtr &a, const SQObjectPtr &b) {
	if (_sqtype(a) != OT_INTEGER || _sqtype(b) != OT_INTEGER)
		return Raise("bitwise op between '%s' and '%s'", sqTypeName(_sqtype(a)), sqTypeName(_sqtype(b)));
	SQInteger x = _integer(a), y = _integer(b);
	switch (op) {
	case OP_BAND: dest = x & y; break;
	case OP_BOR: dest = x | y; break;
	case OP_BXOR: dest = x ^ y; break;
	case OP_SHL: dest = (SQInteger)((SQUnsignedInteger)x << (y & 63)); break;
	case OP_SHR: dest = x >> (y & 63); break;
	case OP_USHR: dest = (SQInteger)((SQUnsignedInteger)x >> (y & 63)); break;
	}
	return true;
}

bool SQVM::Neg(SQObjectPtr &dest, const SQObjectPtr &a) {
	switch (_sqtype(a)) {
	// Negated in unsigned arithmetic, so the minimum integer negates to itself, not overflowing.
	case OT_INTEGER: dest = (SQInteger)(0ULL - (SQUnsignedInteger)_integer(a)); return true;
	case OT_FLOAT: dest = -_float(a); return true;
	case OT_INSTANCE: case OT_TABLE: case OT_USERDATA: {
		SQObjectPtr mm;
		bool has = _sqtype(a) == OT_INSTANCE ? _instance(a)->GetMetaMethod(MT_UNM, mm) : _delegable(a)->GetMetaMethod(this, MT_UNM, mm);
		if (has) return CallMeta(mm, a, 0, nullptr, dest);
		break;
	}
	default: break;
	}
	return Raise("attempt to negate a %s", sqTypeName(_sqtype(a)));
}

static inline bool sqSameFloatBits(SQFloat x, SQFloat y) { return memcmp(&x, &y, sizeof x) == 0; }

// Same-typed values compare by raw value, which for reference types means the same object, and
// _cmp is never asked. Mixed integer and float compare as floats, so 1 == 1.0 is true and 0 ==
// -0.0 is true, while 0.0 == -0.0 is false.
bool SQVM::IsEqual(const SQObjectPtr &a, const SQObjectPtr &b) {
	if (_sqtype(a) == _sqtype(b)) {
		if (_sqtype(a) == OT_FLOAT) return sqSameFloatBits(_float(a), _float(b));  // so 0.0 != -0.0, NaN == NaN
		return _rawval(a) == _rawval(b);
	}
	if ((_sqtype(a) & SQOBJECT_NUMERIC) && (_sqtype(b) & SQOBJECT_NUMERIC)) return tofloat(a) == tofloat(b);
	return false;
}

// Gives -1, 0 or 1 for numbers, the byte difference for strings and, for objects with _cmp,
// whatever integer it returns. Unlike IsEqual, this may call script code.
bool SQVM::ObjCmp(const SQObjectPtr &a, const SQObjectPtr &b, SQInteger &res) {
	SQObjectType ta = _sqtype(a), tb = _sqtype(b);
	if (ta == OT_INTEGER && tb == OT_INTEGER) {
		res = _integer(a) < _integer(b) ? -1 : (_integer(a) > _integer(b) ? 1 : 0);
		return true;
	}
	if ((ta & SQOBJECT_NUMERIC) && (tb & SQOBJECT_NUMERIC)) {
		// two floats are equal only with the same bits; anything not less is greater (NaN included)
		SQFloat x = tofloat(a), y = tofloat(b);
		// Only when both are floats does the bit test apply. For example, NaN against 1.0 and 1.0
		// against NaN both give 1, and the integer 1 against 1.0 gives 0.
		bool same = ta == tb ? sqSameFloatBits(x, y) : x == y;
		res = same ? 0 : (x < y ? -1 : 1);
		return true;
	}
	if (ta == tb) {
		// the same object compares equal without asking its _cmp
		if (_rawval(a) == _rawval(b)) { res = 0; return true; }
		switch (ta) {
		case OT_STRING: {
			// as C strings (up to a NUL), and the result is the difference of the first differing bytes,
			// which scripts see through '<=>' ("A" <=> "a" is -32)
			const unsigned char *x = (const unsigned char *)_stringval(a), *y = (const unsigned char *)_stringval(b);
			while (*x && *x == *y) ++x, ++y;
			res = (SQInteger)*x - (SQInteger)*y;
			return true;
		}
		case OT_INSTANCE: case OT_TABLE: case OT_USERDATA: {
			SQObjectPtr mm;
			bool has = ta == OT_INSTANCE ? _instance(a)->GetMetaMethod(MT_CMP, mm) : _delegable(a)->GetMetaMethod(this, MT_CMP, mm);
			if (has) {
				SQObjectPtr r;
				if (!CallMeta(mm, a, 1, &b, r)) return false;
				if (_sqtype(r) != OT_INTEGER) return Raise("_cmp must return an integer");
				res = _integer(r);
				return true;
			}
			break;
		}
		default: break;
		}
		// Values of the same type without _cmp are ordered by raw value, which for objects is
		// their address; the same order is not kept from run to run.
		if (ta == OT_BOOL || ta == OT_NULL || (ISREFCOUNTED(ta)) || ta == OT_USERPOINTER) {
			res = _rawval(a) == _rawval(b) ? 0 : (_rawval(a) < _rawval(b) ? -1 : 1);
			return true;
		}
	}
	// null orders before every other type
	if (ta == OT_NULL) { res = -1; return true; }
	if (tb == OT_NULL) { res = 1; return true; }
	// the message names numbers and strings by their value, anything else by its type
	char ba[64], bb[64];
	// Any other mix of types raises: 1 < "a" reports "comparison between '1' and 'a'".
	keyText(a, ba, sizeof ba);
	keyText(b, bb, sizeof bb);
	return Raise("comparison between '%.50s' and '%.50s'", ba, bb);
}

// ---------------------------------------------------------------- get/set
bool SQVM::GetDefaultDelegate(const SQObjectPtr &self, SQObjectPtr &dd) {
	// Picks the shared method table for the value's type; integers, floats and bools share one. It
	// is false for types without a default delegate, such as null or userdata, and when the chosen
	// slot has not been set to a table.
	SQSharedState *ss = _sharedstate;
	switch (_sqtype(self)) {
	case OT_TABLE: dd = ss->_table_dd; break;
	case OT_ARRAY: dd = ss->_array_dd; break;
	case OT_STRING: dd = ss->_string_dd; break;
	case OT_INTEGER: case OT_FLOAT: case OT_BOOL: dd = ss->_number_dd; break;
	case OT_CLOSURE: case OT_NATIVECLOSURE: dd = ss->_closure_dd; break;
	case OT_GENERATOR: dd = ss->_generator_dd; break;
	case OT_THREAD: dd = ss->_thread_dd; break;
	case OT_CLASS: dd = ss->_class_dd; break;
	case OT_INSTANCE: dd = ss->_instance_dd; break;
	case OT_WEAKREF: dd = ss->_weakref_dd; break;
	default: return false;
	}
	return _sqtype(dd) == OT_TABLE;
}

// Leaves out tables, classes and instances, whose own lookup comes before their default delegate
// in Get. OP_PREPCALL uses it for receivers whose string-keyed methods come from the default
// delegate alone.
SQTable *SQVM::PlainDefaultDelegate(SQObjectType t) {
	SQSharedState *ss = _sharedstate;
	const SQObjectPtr *dd;
	switch (t) {
	case OT_ARRAY: dd = &ss->_array_dd; break;
	case OT_STRING: dd = &ss->_string_dd; break;
	case OT_INTEGER: case OT_FLOAT: case OT_BOOL: dd = &ss->_number_dd; break;
	case OT_CLOSURE: case OT_NATIVECLOSURE: dd = &ss->_closure_dd; break;
	case OT_GENERATOR: dd = &ss->_generator_dd; break;
	case OT_THREAD: dd = &ss->_thread_dd; break;
	case OT_WEAKREF: dd = &ss->_weakref_dd; break;
	default: return nullptr;
	}
	return _sqtype(*dd) == OT_TABLE ? _table(*dd) : nullptr;
}

// A slot holding a weak reference is read as the object it refers to. The fast paths in Run leave
// weakref values to the slow path so that this happens there.
static inline void derefWeak(SQObjectPtr &v) {
	if (_sqtype(v) == OT_WEAKREF) v = SQObjectPtr(_weakref(v)->_obj);
}

// Returns 1 when found, 0 when absent and -1 when a metamethod raised. raw restricts the lookup to
// the object's own slots: no delegates, metamethods or default delegate.
int SQVM::Get(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool raw) {
	switch (_sqtype(self)) {
	case OT_TABLE: {
		if (_table(self)->Get(key, dest)) { derefWeak(dest); return 1; }
		if (raw) return 0;
		// delegate chain, then _get of the delegate
		SQTable *d = _table(self)->_delegate;
		if (d) {
			int guard = 0;
			for (SQTable *p = d; p && guard < 1000; p = p->_delegate, guard++)
				if (p->Get(key, dest)) { derefWeak(dest); return 1; }
			// the built-in table methods come before a catch-all _get
			if (_table(_sharedstate->_table_dd)->Get(key, dest)) return 1;
			SQObjectPtr mm;
			if (_table(self)->GetMetaMethod(this, MT_GET, mm)) {
				if (CallMeta(mm, self, 1, &key, dest)) return 1;
				// A _get that fails while _lasterror is null, as when it throws null, counts as a
				// missing key; any other error is passed on as -1.
				if (_sqtype(_lasterror) != OT_NULL) return -1;
			}
		}
		break;
	}
	case OT_ARRAY: {
		if (sq_isnumeric(key)) {
			SQInteger i = tointeger(key);
			SQArray *a = _array(self);
			// Float keys are truncated, so a[1.7] reads a[1]. Negative indices are not counted
			// from the end for arrays, unlike strings.
			if (i >= 0 && i < a->Size()) {
				dest = a->_values[i];
				derefWeak(dest);
				return 1;
			}
			return 0;
		}
		break;
	}
	case OT_STRING: {
		if (sq_isnumeric(key)) {
			SQInteger i = tointeger(key);
			SQString *s = _string(self);
			// Negative indices count from the end: "abc"[-1] reads the last character, 99.
			if (i < 0) i += s->_len;
			if (i >= 0 && i < s->_len) {
				dest = (SQInteger)(signed char)s->_val[i];  // characters are signed: "\xe9"[0] is -23
				return 1;
			}
			return 0;
		}
		break;
	}
	case OT_INSTANCE: {
		// An instance's own fields and class members come first, then its class's _get.
		if (_instance(self)->Get(key, dest)) { derefWeak(dest); return 1; }
		if (raw) return 0;
		SQObjectPtr mm;
		if (_instance(self)->GetMetaMethod(MT_GET, mm)) {
			if (CallMeta(mm, self, 1, &key, dest)) return 1;
			if (_sqtype(_lasterror) != OT_NULL) return -1;
		}
		break;
	}
	// A class has no metamethod here; a missing key falls through to the class default delegate.
	case OT_CLASS:
		if (_class(self)->Get(key, dest)) { derefWeak(dest); return 1; }
		if (raw) return 0;
		break;
	// A userdata looks in its delegate table only, one level deep, and then that chain's _get. It
	// never reaches a default delegate.
	case OT_USERDATA: {
		if (raw) return 0;
		SQTable *d = _userdata(self)->_delegate;
		if (d) {
			if (d->Get(key, dest)) return 1;
			SQObjectPtr mm;
			if (_userdata(self)->GetMetaMethod(this, MT_GET, mm)) {
				if (CallMeta(mm, self, 1, &key, dest)) return 1;
				if (_sqtype(_lasterror) != OT_NULL) return -1;
			}
		}
		return 0;
	}
	default: break;
	}
	if (raw) return 0;
	SQObjectPtr dd;
	if (GetDefaultDelegate(self, dd) && _table(dd)->Get(key, dest)) return 1;
	return 0;
}

// Turns "absent" into the "index does not exist" error; -1 already carries the metamethod's error.
bool SQVM::GetOrRaise(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest) {
	int r = Get(self, key, dest, false);
	if (r > 0) return true;
	if (r == 0) return RaiseIdxError(key);
	return false;
}

// Returns 1 when stored, 0 when there was nowhere to store it (SetOrRaise turns that into an index
// error), and -1 on a raised error. Set never creates a slot: a table updates an existing key and
// otherwise asks its delegates and then _set.
int SQVM::Set(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val) {
	switch (_sqtype(self)) {
	case OT_TABLE: {
		if (_sqtype(key) == OT_NULL) return 1;  // t[null] = v stores nothing and is no error, _set is not asked
		if (_table(self)->Set(key, val)) return 1;
		// a key that only a delegate holds is written into that delegate
		int guard = 0;
		for (SQTable *p = _table(self)->_delegate; p && guard < 1000; p = p->_delegate, guard++)
			if (p->Set(key, val)) return 1;
		SQObjectPtr mm;
		if (_table(self)->GetMetaMethod(this, MT_SET, mm)) {
			SQObjectPtr args[2] = {key, val}, r;
			if (CallMeta(mm, self, 2, args, r)) return 1;
			// As in Get, a _set that fails with a null error counts as "no such key", not as a
			// raised error.
			if (_sqtype(_lasterror) == OT_NULL) return 0;
			return -1;
		}
		return 0;
	}
	case OT_ARRAY: {
		if (!sq_isnumeric(key)) {
			Raise("indexing %s with %s", "array", sqTypeName(_sqtype(key)));
			return -1;
		}
		SQInteger i = tointeger(key);
		SQArray *a = _array(self);
		// Arrays do not grow through assignment; an index out of range reports the key as missing.
		if (i >= 0 && i < a->Size()) {
			a->_values[i] = val;
			return 1;
		}
		return 0;
	}
	case OT_INSTANCE: {
		if (_instance(self)->Set(key, val)) return 1;
		SQObjectPtr mm;
		if (_instance(self)->GetMetaMethod(MT_SET, mm)) {
			SQObjectPtr args[2] = {key, val}, r;
			if (CallMeta(mm, self, 2, args, r)) return 1;
			if (_sqtype(_lasterror) == OT_NULL) return 0;
			return -1;
		}
		return 0;
	}
	case OT_USERDATA: {
		SQObjectPtr mm;
		if (_userdata(self)->GetMetaMethod(this, MT_SET, mm)) {
			SQObjectPtr args[2] = {key, val}, r;
			if (CallMeta(mm, self, 2, args, r)) return 1;
			if (_sqtype(_lasterror) == OT_NULL) return 0;
			return -1;
		}
		return 0;
	}
	// Class members are added with <- (NewSlot) and cannot be assigned with =.
	case OT_CLASS: Raise("trying to set 'class'"); return -1;
	default: Raise("trying to set '%s'", sqTypeName(_sqtype(self))); return -1;
	}
}

bool SQVM::SetOrRaise(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val) {
	int r = Set(self, key, val);
	if (r > 0) return true;
	if (r == 0) return RaiseIdxError(key);
	return false;
}

// A table asks _newslot only when it has a delegate and the key is not yet its own; otherwise the
// slot is created or overwritten directly. The NaN check comes after that branch, so _newslot may
// receive a NaN key. A class goes through NewClassMember without attributes and without
// _newmember.
bool SQVM::NewSlot(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic) {
	if (_sqtype(key) == OT_NULL) return Raise("null cannot be used as index");
	switch (_sqtype(self)) {
	case OT_TABLE: {
		SQObjectPtr mm;
		if (_table(self)->_delegate && !_table(self)->FindNode(key) && _table(self)->GetMetaMethod(this, MT_NEWSLOT, mm)) {
			SQObjectPtr args[2] = {key, val}, r;
			return CallMeta(mm, self, 2, args, r);
		}
		if (_sqtype(key) == OT_FLOAT && std::isnan(_float(key))) return Raise("NaN cannot be used as index");
		_table(self)->NewSlot(key, val);
		return true;
	}
	case OT_CLASS: return NewClassMember(self, key, val, SQObjectPtr(), bstatic, false);
	case OT_INSTANCE: return Raise("class instances do not support the new slot operator");
	default: return Raise("indexing %s with %s", sqTypeName(_sqtype(self)), sqTypeName(_sqtype(key)));
	}
}

// With usemeta, set only by OP_NEWSLOT and OP_NEWSLOTA with k bit 8, a class whose _newmember is
// set hands it (key, value, attributes, static) with the class as this, and no slot is created
// here. Attributes are applied only after the slot exists.
bool SQVM::NewClassMember(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, const SQObjectPtr &attrs,
	bool bstatic, bool usemeta) {
	SQClass *c = _class(self);
	if (_sqtype(key) == OT_NULL) return Raise("null cannot be used as index");
	if (usemeta && _sqtype(c->_metamethods[MT_NEWMEMBER]) != OT_NULL) {
		SQObjectPtr mm = c->_metamethods[MT_NEWMEMBER];
		SQObjectPtr args[4] = {key, val, attrs, SQObjectPtr(bstatic)}, r;
		return CallMeta(mm, self, 4, args, r);
	}
	if (!c->NewSlot(_sharedstate, key, val, bstatic)) {
		if (c->_locked) return Raise("trying to modify a class that has already been instantiated");
		return false;
	}
	if (_sqtype(attrs) != OT_NULL) c->SetAttributes(key, attrs);
	return true;
}

// _delslot, when present, handles tables, instances and userdata, and its return value becomes the
// result. Otherwise only a table deletes: the result is the removed value, as in local old =
// delete t.x, and a missing key raises.
bool SQVM::DeleteSlot(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &res) {
	switch (_sqtype(self)) {
	case OT_TABLE: case OT_INSTANCE: case OT_USERDATA: {
		SQObjectPtr mm;
		bool has = _sqtype(self) == OT_INSTANCE ? _instance(self)->GetMetaMethod(MT_DELSLOT, mm)
											   : _delegable(self)->GetMetaMethod(this, MT_DELSLOT, mm);
		if (has) return CallMeta(mm, self, 1, &key, res);
		if (_sqtype(self) != OT_TABLE) break;
		if (!_table(self)->Get(key, res)) return RaiseIdxError(key);
		_table(self)->Remove(key);
		return true;
	}
	default: break;
	}
	if (_sqtype(self) == OT_INSTANCE) return Raise("cannot delete a slot from instance");
	return Raise("attempt to delete a slot from a %s", sqTypeName(_sqtype(self)));
}

// A table is cloned and _cloned is then called on the copy with the original as argument; its
// result is ignored and its error aborts the clone. Arrays get a new array sharing the same
// element values. Instances are created from the same class with the field values copied, without
// running the constructor.
bool SQVM::Clone(const SQObjectPtr &self, SQObjectPtr &target) {
	switch (_sqtype(self)) {
	case OT_TABLE: {
		SQObjectPtr nobj(_table(self)->Clone(_sharedstate));
		SQObjectPtr mm;
		if (_table(nobj)->GetMetaMethod(this, MT_CLONED, mm)) {
			SQObjectPtr r;
			if (!CallMeta(mm, nobj, 1, &self, r)) return false;
		}
		target = nobj;
		return true;
	}
	case OT_ARRAY: {
		SQArray *a = SQArray::Create(_sharedstate, 0);
		a->_values = _array(self)->_values;
		target = SQObjectPtr(a);
		return true;
	}
	case OT_INSTANCE: {
		SQInstance *src = _instance(self);
		SQInstance *ni = src->_class->CreateInstance(_sharedstate);
		SQObjectPtr nobj(ni);
		ni->_values = src->_values;
		SQObjectPtr mm;
		if (ni->GetMetaMethod(MT_CLONED, mm)) {
			SQObjectPtr r;
			if (!CallMeta(mm, nobj, 1, &self, r)) return false;
		}
		target = nobj;
		return true;
	}
	default: return Raise("cloning a %s", sqTypeName(_sqtype(self)));
	}
}

bool SQVM::InstanceOf(const SQObjectPtr &a, const SQObjectPtr &b, bool &res) {
	// The right operand must be a class. Any left operand that is not an instance simply gives
	// false.
	if (_sqtype(b) != OT_CLASS) return Raise("cannot apply instanceof between a %s and a %s", sqTypeName(_sqtype(b)), sqTypeName(_sqtype(a)));
	res = _sqtype(a) == OT_INSTANCE && _instance(a)->InstanceOf(_class(b));
	return true;
}

// Tables test their own keys only, with no delegates. Classes and instances test the class member
// table, so an instance's field key is found through its class. Arrays and strings test the index
// range, so a string key in an array is false. Other types use a full Get, default delegate and
// _get included.
bool SQVM::In(const SQObjectPtr &key, const SQObjectPtr &obj, bool &res) {
	SQObjectPtr tmp;
	switch (_sqtype(obj)) {
	case OT_TABLE: res = _table(obj)->FindNode(key) != nullptr; return true;
	case OT_CLASS: res = _class(obj)->_members->FindNode(key) != nullptr; return true;
	case OT_INSTANCE: res = _instance(obj)->_class->_members->FindNode(key) != nullptr; return true;
	case OT_ARRAY:
		res = sq_isnumeric(key) && tointeger(key) >= 0 && tointeger(key) < _array(obj)->Size();
		return true;
	case OT_STRING:
		res = sq_isnumeric(key) && tointeger(key) >= 0 && tointeger(key) < _string(obj)->_len;
		return true;
	default: {
		int r = Get(obj, key, tmp, false);
		if (r < 0) return false;
		res = r > 0;
		return true;
	}
	}
}

// ---------------------------------------------------------------- outers
SQOuter *SQVM::FindOuter(SQInteger stackidx) {
	// The open-outer list is ordered by stack index, highest first. The walk stops at the first
	// index not above stackidx, so a local already captured reuses its outer, and two closures
	// over one local share it. Example: with the list 12, 7, 3, asking for 5 inserts a new outer
	// between 7 and 3.
	SQOuter **pp = &_openouters;
	while (*pp && (*pp)->_idx > stackidx) pp = &(*pp)->_nextopen;
	if (*pp && (*pp)->_idx == stackidx) return *pp;
	SQOuter *o = new SQOuter();
	o->_otype = OT_OUTER;
	o->_vm = this;
	o->_idx = stackidx;
	o->_nextopen = *pp;
	*pp = o;
	o->AddToChain(_sharedstate);
	return o;
}

// Because the list is ordered highest first, every outer at or above stackidx sits at the head and
// is popped in turn. Each takes a copy of its stack value and is marked closed with index -1;
// closures that hold it keep it alive.
void SQVM::CloseOuters(SQInteger stackidx) {
	while (_openouters && _openouters->_idx >= stackidx) {
		SQOuter *o = _openouters;
		_openouters = o->_nextopen;
		o->_value = _stack[o->_idx];
		o->_idx = -1;
		o->_nextopen = nullptr;
	}
}

// ---------------------------------------------------------------- calls
// Releases the values in [p, end) and leaves them null. Kept out of line: inlined into the dispatch
// loop, its possible call to free an object made the compiler keep the loop's pointer in memory.
__attribute__((noinline)) static void sqNullRange(SQObjectPtr *p, SQObjectPtr *end) {
	for (; p < end; ++p) p->Null();
}

// Nulls the frame's registers, from _stackbase up to _top, so their values are released now. It
// then restores the caller's base and top saved when the frame was pushed. The frame must be the
// last entry of _calls.
SQ_FORCEINLINE void SQVM::PopFrame() {
	SQCallInfo &ci = _calls.back();
	sqNullRange(_stack.data() + _stackbase, _stack.data() + _top);
	_stackbase = ci._prevstkbase;
	_top = ci._prevtop;
	_calls.pop_back();
}

// nargs counts this. With 3 parameters of which 1 has a default, 2 or 3 arguments are accepted.
// Missing trailing arguments take default values stored in the closure after its outer values, at
// index nout + i - firstdef. For example, with 3 parameters, 2 defaults and 1 argument, slots 1
// and 2 get entries nout and nout + 1. A bound this replaces slot 0.
SQ_FORCEINLINE bool SQVM::SetupArgs(SQClosure *c, SQInteger nargs, SQInteger newbase) {
	SQFunctionProto *fp = c->Proto();
	SQInteger np = fp->_nparams;
	if (nargs < np - fp->_ndefaults || (!fp->_varparams && nargs > np)) return Raise("wrong number of parameters");
	if (!EnsureStack(newbase + fp->_stacksize + 32)) return Raise("stack overflow");
	if (fp->_varparams) {
		// Arguments beyond the named parameters move into an array placed in slot np. For example,
		// with 2 parameters and 4 arguments, the array holds the values of slots 2 and 3 and then
		// itself occupies slot 2. nargs is then clamped to np, and that clamped count is what the
		// frame records.
		SQInteger nva = nargs > np ? nargs - np : 0;
		SQArray *va = SQArray::Create(_sharedstate, nva);
		for (SQInteger i = 0; i < nva; i++) va->_values[i] = std::move(_stack[newbase + np + i]);
		_stack[newbase + np] = SQObjectPtr(va);
		for (SQInteger i = np + 1; i < fp->_stacksize; i++) _stack[newbase + i].Null();
		if (nargs > np) nargs = np;
	} else {
		// missing trailing arguments take the closure's default values
		SQInteger firstdef = np - fp->_ndefaults, nout = (SQInteger)fp->_outervalues.size();
		const SQObjectSpan vals = c->Outers();
		for (SQInteger i = nargs; i < np; i++) _stack[newbase + i] = vals[nout + i - firstdef];
		sqNullRange(_stack.data() + newbase + (nargs > np ? nargs : np), _stack.data() + newbase + fp->_stacksize);
	}
	if (const SQObject *bound = c->BoundThis()) _stack[newbase] = SQObjectPtr(*bound);
	return true;
}

// The limits are checked before the arguments are arranged. The frame records where the caller's
// stack and top were, the caller register that receives the result (-1 when called through Call),
// and how many traps existed, so return and unwinding drop only this frame's traps. No code runs
// here; Run picks the frame up with LOADFRAME.
SQ_FORCEINLINE bool SQVM::StartCall(SQClosure *c, SQInteger target, SQInteger nargs, SQInteger newbase, bool tailcall) {
	if ((SQInteger)_calls.size() >= SQ_MAX_CALLS + _limitheadroom) return Raise("stack overflow");
	SQSharedState *ss = _sharedstate;
	if (ss->_instrlimit > 0 && ++ss->_instrcount > ss->_instrlimit) return Raise("instruction limit exceeded");
	if (!SetupArgs(c, nargs, newbase)) return false;
	SQFunctionProto *fp = c->Proto();
	SQCallInfo &ci = _calls.push(OT_CLOSURE, c);
	ci._ip = fp->_code.data();
	ci._prevstkbase = _stackbase;
	ci._prevtop = _top;
	ci._target = target;
	ci._etraps = (SQInteger)_etraps.size();
	ci._nargs = nargs;
	_stackbase = newbase;
	_top = newbase + fp->_stacksize;
	(void)tailcall;
	return true;
}

// Calling a generator function runs none of its code. The prepared frame is moved into the
// generator, which starts suspended at pc 0. The argument count is appended as an extra last
// entry, so its stack holds stacksize + 1 values, and the caller's slots are left moved-from.
bool SQVM::MakeGenerator(SQClosure *c, SQInteger nargs, SQInteger newbase, SQObjectPtr &res) {
	if (!SetupArgs(c, nargs, newbase)) return false;
	SQFunctionProto *fp = c->Proto();
	SQGenerator *g = SQGenerator::Create(_sharedstate, c);
	g->_stack.resize(fp->_stacksize);
	for (SQInteger i = 0; i < fp->_stacksize; i++) g->_stack[i] = std::move(_stack[newbase + i]);
	g->_pc = 0;
	g->_state = eSuspended;
	res = SQObjectPtr(g);
	// the generator remembers how many arguments were passed for default parameters
	g->_etraps.clear();
	g->_stack.push_back(SQObjectPtr(nargs));
	return true;
}

// A resume is pushed as a new frame at the current _top, with the saved registers moved back in.
// The saved traps are rebased to the new frame's base and depth. Parked outers, stored relative to
// the frame at yield, get newbase added back. target is the caller register for the yielded value,
// and fromforeach marks resumes made by OP_FOREACH, whose end is handled differently in OP_RETURN.
bool SQVM::StartGenerator(SQGenerator *g, SQInteger target, bool fromforeach) {
	if (g->_state == eDead) return Raise("resuming dead generator");
	if (g->_state == eRunning) return Raise("resuming active generator");
	if ((SQInteger)_calls.size() >= SQ_MAX_CALLS + _limitheadroom) return Raise("stack overflow");
	// a resume is a call: it counts toward the instruction budget, so runaway nesting of resumes stops
	SQSharedState *ss = _sharedstate;
	if (ss->_instrlimit > 0 && ++ss->_instrcount > ss->_instrlimit) return Raise("instruction limit exceeded");
	SQClosure *c = _closure(g->_closure);
	SQFunctionProto *fp = c->Proto();
	SQInteger newbase = _top;
	if (!GrowStack(newbase + fp->_stacksize + 32)) return Raise("stack overflow");
	SQInteger n = fp->_stacksize;
	SQInteger nargs = _integer(g->_stack.back());
	for (SQInteger i = 0; i < n; i++) _stack[newbase + i] = std::move(g->_stack[i]);
	g->_stack.clear();
	SQCallInfo &ci = _calls.push(OT_CLOSURE, _closure(g->_closure));
	ci._ip = fp->_code.data() + g->_pc;
	ci._prevstkbase = _stackbase;
	ci._prevtop = _top;
	ci._target = target;
	ci._etraps = (SQInteger)_etraps.size();
	ci._nargs = nargs;
	ci._generator = g;
	ci._foreach = fromforeach;
	// Balanced by the sqRelease done when the frame yields, returns or is unwound, or when
	// Finalize clears the frames.
	g->_uiRef++;  // the running frame keeps the generator alive
	for (auto &t : g->_etraps) {
		SQExceptionTrap nt = t;
		nt._stackbase = newbase;
		nt._callsdepth = (SQInteger)_calls.size();
		_etraps.push_back(nt);
	}
	g->_etraps.clear();
	// parked free variables point into the live frame again (ascending order, so prepend keeps the list sorted)
	while (g->_parked) {
		SQOuter *o = g->_parked;
		g->_parked = o->_nextopen;
		o->_idx += newbase;
		o->_gen = nullptr;
		o->_vm = this;
		o->_nextopen = _openouters;
		_openouters = o;
	}
	g->_state = eRunning;
	// While running, the generator's stack holds only the argument count, which OP_YIELD reads
	// back before saving the frame.
	g->_stack.push_back(SQObjectPtr(nargs));  // keep nargs at the end while running
	_stackbase = newbase;
	_top = newbase + fp->_stacksize;
	return true;
}

// A positive _nparamscheck demands exactly that many arguments (this included), a negative one at
// least its magnitude, for example -2 needs two or more, and zero checks nothing. Each type mask
// applies to the argument at the same index, and -1 accepts any type. The closure's outer values
// are pushed after the arguments.
bool SQVM::CallNative(SQNativeClosure *nc, SQInteger nargs, SQInteger newbase, SQObjectPtr &retval, bool &suspend) {
	suspend = false;
	if (_nnativecalls + 1 > SQ_MAX_NATIVE_NESTING + _limitheadroom) return Raise("Native stack overflow");
	if ((SQInteger)_calls.size() >= SQ_MAX_CALLS + _limitheadroom) return Raise("stack overflow");
	SQSharedState *ss = _sharedstate;
	if (ss->_instrlimit > 0 && ++ss->_instrcount > ss->_instrlimit) return Raise("instruction limit exceeded");
	SQInteger nc_params = nc->_nparamscheck;
	if ((nc_params > 0 && nargs != nc_params) || (nc_params < 0 && nargs < -nc_params))
		return Raise("wrong number of parameters");
	SQInteger ntc = (SQInteger)nc->_typecheck.size();
	for (SQInteger i = 0; i < nargs && i < ntc; i++) {
		SQInteger mask = nc->_typecheck[i];
		if (mask != -1 && !(_sqtype(_stack[newbase + i]) & mask)) {
			// name the expected types from the mask
			static const struct { SQInteger m; const char *n; } names[] = {
				{_RT_NULL, "null"}, {_RT_INTEGER, "integer"}, {_RT_FLOAT, "float"}, {_RT_BOOL, "bool"}, {_RT_STRING, "string"},
				{_RT_TABLE, "table"}, {_RT_ARRAY, "array"}, {_RT_USERDATA, "userdata"}, {_RT_CLOSURE, "function"},
				{_RT_NATIVECLOSURE, "function"}, {_RT_GENERATOR, "generator"}, {_RT_USERPOINTER, "userpointer"},
				{_RT_THREAD, "thread"}, {_RT_CLASS, "class"}, {_RT_INSTANCE, "instance"}, {_RT_WEAKREF, "weakref"}};
			std::string exp;
			for (auto &n : names)
				if (mask & n.m) {
					if (!exp.empty()) exp += "|";
					exp += n.n;
				}
			return Raise("parameter %d has an invalid type '%s' ; expected: '%s'", (int)i, sqTypeName(_sqtype(_stack[newbase + i])), exp.c_str());
		}
	}
	SQInteger nouters = (SQInteger)nc->_outervalues.size();
	if (!EnsureStack(newbase + nargs + nouters + 64)) return Raise("stack overflow");
	SQCallInfo &ci = _calls.push(OT_NATIVECLOSURE, nc);
	ci._prevstkbase = _stackbase;
	ci._prevtop = _top;
	ci._native = true;
	ci._etraps = (SQInteger)_etraps.size();
	ci._nargs = nargs;
	_stackbase = newbase;
	_top = newbase + nargs;
	for (SQInteger i = 0; i < nouters; i++) _stack[_top++] = nc->_outervalues[i];
	// A weakly held environment whose object is still alive replaces this for the call.
	if (_sqtype(nc->_env) == OT_WEAKREF && _sqtype(_weakref(nc->_env)->_obj) != OT_NULL)
		_stack[newbase] = SQObjectPtr(_weakref(nc->_env)->_obj);
	_nnativecalls++;
	SQInteger ret;
	try {
		ret = nc->_function(this);
	} catch (const std::bad_alloc &) {
		// Out of memory inside the native: drop its frame, so that the script
		// frame that called it raises the error (see Execute).
		_nnativecalls--;
		while ((SQInteger)_etraps.size() > _calls.back()._etraps) _etraps.pop_back();
		PopFrame();
		throw;
	}
	_nnativecalls--;
	// A native that popped below its own base would leave _top under the frame; the clamp keeps
	// PopFrame's range from running backwards.
	if (_top < _stackbase) _top = _stackbase;
	bool ok = true;
	// A negative return means failure with the error in _lasterror; a positive one returns the
	// value on top of the native's stack; zero returns null.
	if (_suspend_requested) {
		retval.Null();
	} else if (ret < 0) {
		ok = false;
	} else if (ret > 0 && _top > _stackbase) retval = _stack[_top - 1];
	else retval.Null();
	// A suspend request wins over the native's return code; the value it hands back is
	// _suspendvalue.
	if (_suspend_requested && ok) {
		suspend = true;
		retval = _suspendvalue;
	}
	// drop traps a misbehaving native may have left
	while ((SQInteger)_etraps.size() > _calls.back()._etraps) _etraps.pop_back();
	PopFrame();
	return ok;
}

// Lays out the metamethod, then self as this, then the arguments, and calls with raiseerror false.
// A metamethod's error therefore reaches the operation that asked for it through _lasterror,
// without the error handler. Since this may grow the stack, callers in Run pass copies, not
// references into _stack.
bool SQVM::CallMeta(const SQObjectPtr &mm, const SQObjectPtr &self, SQInteger nargs, const SQObjectPtr *args, SQObjectPtr &res) {
	if (!GrowStack(_top + nargs + 2)) return Raise("stack overflow");
	SQInteger base = _top;
	Push(mm);
	Push(self);
	for (SQInteger i = 0; i < nargs; i++) Push(args[i]);
	bool ok = Call(mm, nargs + 1, base + 1, res, false);
	while (_top > base) Pop();
	return ok;
}

// Cannot fail; the constructor may be null, in which case no constructor runs.
bool SQVM::CreateClassInstance(SQClass *c, SQObjectPtr &inst, SQObjectPtr &ctor) {
	inst = SQObjectPtr(c->CreateInstance(_sharedstate));
	ctor = c->_constructor;
	return true;
}

// stackbase is the slot holding this, and nargs counts it. A script closure runs to completion in
// a nested Execute, its frame marked _root so that its OP_RETURN leaves that execution. A
// generator function returns its new generator object instead.
bool SQVM::Call(const SQObjectPtr &closure, SQInteger nargs, SQInteger stackbase, SQObjectPtr &outres, bool raiseerror) {
	switch (_sqtype(closure)) {
	case OT_CLOSURE: {
		SQClosure *c = _closure(closure);
		// Errors in setting up a call (a generator that cannot be made, wrong arguments) and errors of a
		// native function reach the error handler here only when no frame of this VM is running (a thread's
		// first call, a host's call); inside a script they are left to its handlers, as Squirrel 3.0 does.
		const bool report = raiseerror && _calls.empty();
		if (c->Proto()->_bgenerator) {
			if (MakeGenerator(c, nargs, stackbase, outres)) return true;
			if (report) CallErrorHandler(_lasterror);
			return false;
		}
		// Each nested Execute counts as a native call, so this check bounds C recursion. Unlike
		// the checks above, its error goes to the handler whenever raiseerror is set.
		if (_nnativecalls + 1 > SQ_MAX_NATIVE_NESTING + _limitheadroom) {
			Raise("Native stack overflow");
			if (raiseerror) CallErrorHandler(_lasterror);
			return false;
		}
		// Holds the closure so it survives if its stack slot is overwritten while it runs.
		SQObjectPtr keep(closure);
		if (!StartCall(c, -1, nargs, stackbase, false)) {
			if (report) CallErrorHandler(_lasterror);
			return false;
		}
		_calls.back()._root = true;
		return Execute(outres, raiseerror);
	}
	case OT_NATIVECLOSURE: {
		bool suspend;
		SQObjectPtr keep(closure);
		if (CallNative(_nativeclosure(closure), nargs, stackbase, outres, suspend)) return true;
		if (raiseerror && _calls.empty()) CallErrorHandler(_lasterror);
		return false;
	}
	// Calling a class stores the new instance in the this slot and runs the constructor with the
	// same arguments. The constructor's result is dropped: the call yields the instance.
	case OT_CLASS: {
		SQObjectPtr inst, ctor;
		CreateClassInstance(_class(closure), inst, ctor);
		_stack[stackbase] = inst;
		if (_sqtype(ctor) != OT_NULL) {
			SQObjectPtr r;
			if (!Call(ctor, nargs, stackbase, r, raiseerror)) return false;
		}
		outres = inst;
		return true;
	}
	case OT_INSTANCE: case OT_TABLE: case OT_USERDATA: {
		SQObjectPtr mm;
		bool has = _sqtype(closure) == OT_INSTANCE ? _instance(closure)->GetMetaMethod(MT_CALL, mm)
												  : _delegable(closure)->GetMetaMethod(this, MT_CALL, mm);
		if (has) {
			// The arguments, starting with the original this, are copied out before CallMeta
			// pushes, because pushing may move the stack. _call then receives the callee as this,
			// followed by those nargs values.
			std::vector<SQObjectPtr> args(_stack.begin() + stackbase, _stack.begin() + stackbase + nargs);
			bool ok = CallMeta(mm, closure, nargs, args.data(), outres);
			if (!ok && raiseerror) CallErrorHandler(_lasterror);
			return ok;
		}
		break;
	}
	default: break;
	}
	Raise("attempt to call '%s'", sqTypeName(_sqtype(closure)));
	if (raiseerror) CallErrorHandler(_lasterror);
	return false;
}

// ---------------------------------------------------------------- the dispatch loop
#define RELOAD() do { ci = &_calls.back(); stk = _stack.data() + _stackbase; } while (0)
// The running closure and its function are read from the frame where a handler needs them: the loop keeps
// only ip, stk, ci and lits in variables, so that the compiler can hold them in registers.
#define CLOSURE() _closure(ci->_closure)
// LOADFRAME runs after anything that changes the running frame, such as a call, return, resume or
// trap. RELOAD runs after anything that may move _stack or _calls. _hookon is refreshed only here,
// so a hook set or cleared takes effect at the next frame change.
#define LOADFRAME() do { RELOAD(); ip = ci->_ip; lits = CLOSURE()->Proto()->_literals.data(); \
	_hookon = _sqtype(_sharedstate->_debughook) != OT_NULL; } while (0)

// Calls the debug hook as hook(type, source, line, funcname) with the root table as this.
void SQVM::CallDebugHook(SQInteger type, SQFunctionProto *fp, SQInteger line) {
	// _inhook stops the hook from reporting its own instructions, and _lasterror is restored so
	// the hook cannot replace a pending error.
	SQObjectPtr h = _sharedstate->_debughook;
	if (_sqtype(h) == OT_NULL || _inhook) return;
	_inhook = true;
	SQObjectPtr saved = _lasterror;
	SQInteger base = _top;
	Push(h);
	Push(_roottable);
	Push(SQObjectPtr(type));
	Push(fp->_sourcename);
	Push(SQObjectPtr(line));
	Push(fp->_name);
	SQObjectPtr ret;
	Call(h, 5, base + 1, ret, false);
	while (_top > base) Pop();
	_lasterror = saved;
	_inhook = false;
}
// Order of two numbers as ObjCmp gives it (false when either is not a number): the comparison fast path.
static inline bool sqNumCmp(const SQObject &a, const SQObject &b, SQInteger &res) {
	// Must agree with ObjCmp's numeric cases, because comparisons take this path for numbers and
	// ObjCmp for everything else.
	const SQObjectType ta = _sqtype(a), tb = _sqtype(b);
	if (!(ta & SQOBJECT_NUMERIC) || !(tb & SQOBJECT_NUMERIC)) return false;
	if (ta == OT_INTEGER && tb == OT_INTEGER) {
		res = _integer(a) < _integer(b) ? -1 : (_integer(a) > _integer(b) ? 1 : 0);
		return true;
	}
	const SQFloat x = tofloat(a), y = tofloat(b);
	const bool same = ta == tb ? sqSameFloatBits(x, y) : x == y;
	res = same ? 0 : (x < y ? -1 : 1);
	return true;
}

// Operands b and c come from the literal table or the frame's registers, as k bits 1 and 2 select.
// The references stay valid only until _stack moves.
#define RB(i) (((i).k & 1) ? lits[(i).b] : stk[(i).b])
#define RC(i) (((i).k & 2) ? lits[(i).c] : stk[(i).c])
#define THROW() goto exception_trap
// Next instruction. DISPATCH leaves the handler's scope with a plain goto, so that its local values are
// released, and takes the loop head. Handlers that hold no values use DISPATCH_FAST, which jumps
// straight to the next instruction's handler (a computed goto would skip destructors).
#if defined(__GNUC__)
#define SQ_THREADED_DISPATCH 1
#define CASE(op) case op: L_##op:
// With a hook set, it falls back to the loop head so the hook sees every instruction. ci->_ip is
// stored before the jump, just as at the loop head.
#define DISPATCH_FAST() do { if (_hookon) goto next_instruction; i = *ip++; ci->_ip = ip; goto *kHandlers[i.op]; } while (0)
#else
#define SQ_THREADED_DISPATCH 0
#define CASE(op) case op:
#define DISPATCH_FAST() goto next_instruction
#endif
#define DISPATCH() goto next_instruction
// Counts one unit of the instruction budget. Run uses it on backward jumps, so loops are bounded
// like calls.
#define CHECK_LIMIT() do { SQSharedState *ss_ = _sharedstate; \
	if (ss_->_instrlimit > 0 && ++ss_->_instrcount > ss_->_instrlimit) { Raise("instruction limit exceeded"); THROW(); } } while (0)

// A failed allocation anywhere in the loop (or a charge beyond the memory
// limit) unwinds to here; the loop is entered again to raise "out of memory"
// as a script error from the frame that was running, so try/catch in the
// script and the error handler see it like any other error.
bool SQVM::Execute(SQObjectPtr &outres, bool raiseerror, bool) {
	// entrycalls is the frame this execution started at. For a thread woken by sqThreadCall it is
	// the entry saved when it suspended. Returns, unwinding and uncaught errors stop at that
	// depth, and traps below entrytraps belong to outer executions and are never used here. Every
	// way out of Run decrements the _nnativecalls counted here.
	SQInteger entrycalls = _resume_entry >= 0 ? _resume_entry : (SQInteger)_calls.size() - 1;
	_resume_entry = -1;
	SQInteger entrytraps = _calls[entrycalls]._etraps;
	_nnativecalls++;
	SQSharedState *ss = _sharedstate;
	ss->_execdepth++;
	bool outofmemory = false;
	// A bad_alloc escaping Run re-enters it with outofmemory set. Frames are still in place and
	// each frame's ip was saved before its instruction ran, so the error is raised from where it
	// happened.
	for (;;) {
		try {
			const bool ok = Run(outres, raiseerror, entrycalls, entrytraps, outofmemory);
			ss->_execdepth--;
			return ok;
		} catch (const std::bad_alloc &) {
			outofmemory = true;
		}
	}
}

bool SQVM::Run(SQObjectPtr &outres, bool raiseerror, SQInteger entrycalls, SQInteger entrytraps, bool outofmemory) {
	SQCallInfo *ci;
	SQObjectPtr *stk;
	const SQInstruction *ip;
	const SQObjectPtr *lits;
	// Run starts with whatever frame is last on _calls: the one Call pushed, or the suspended
	// frame on a wakeup.
	LOADFRAME();
	SQInstruction i;
#if SQ_THREADED_DISPATCH
	// One indirect jump at the end of every handler instead of one shared jump: the processor predicts
	// each opcode's successor separately.
	static void *const kHandlers[OP_LAST] = {
		&&L_OP_LOADNULL,
		&&L_OP_LOADK,
		&&L_OP_LOADINT,
		&&L_OP_LOADBOOL,
		&&L_OP_MOVE,
		&&L_OP_LOADROOT,
		&&L_OP_GET,
		&&L_OP_GETNAME,
		&&L_OP_SETNAME,
		&&L_OP_SET,
		&&L_OP_NEWSLOT,
		&&L_OP_NEWSLOTA,
		&&L_OP_DELETE,
		&&L_OP_GETOUTER,
		&&L_OP_SETOUTER,
		&&L_OP_ADD,
		&&L_OP_SUB,
		&&L_OP_MUL,
		&&L_OP_DIV,
		&&L_OP_MOD,
		&&L_OP_BAND,
		&&L_OP_BOR,
		&&L_OP_BXOR,
		&&L_OP_SHL,
		&&L_OP_SHR,
		&&L_OP_USHR,
		&&L_OP_EQ,
		&&L_OP_NE,
		&&L_OP_LT,
		&&L_OP_LE,
		&&L_OP_GT,
		&&L_OP_GE,
		&&L_OP_CMP3,
		&&L_OP_IN,
		&&L_OP_INSTANCEOF,
		&&L_OP_NOT,
		&&L_OP_NEG,
		&&L_OP_BNOT,
		&&L_OP_TYPEOF,
		&&L_OP_CLONE,
		&&L_OP_RESUME,
		&&L_OP_JMP,
		&&L_OP_JZ,
		&&L_OP_JNZ,
		&&L_OP_CALL,
		&&L_OP_PREPCALL,
		&&L_OP_RETURN,
		&&L_OP_NEWTABLE,
		&&L_OP_NEWARRAY,
		&&L_OP_APPEND,
		&&L_OP_CLOSURE,
		&&L_OP_YIELD,
		&&L_OP_FOREACH,
		&&L_OP_CLASS,
		&&L_OP_THROW,
		&&L_OP_PUSHTRAP,
		&&L_OP_POPTRAP,
		&&L_OP_GETBASE,
		&&L_OP_JMPARG,
		&&L_OP_CLOSE,
		&&L_invalid,
		&&L_OP_INC,
		&&L_OP_CMPJ
	};
#endif
	if (outofmemory) {  // entered again after a failed allocation: raise it from the frame that was running
		_lasterror = _sharedstate->_oomerror;
		THROW();
	}
	for (;;) {
	next_instruction:
		// The hook is called before the instruction runs: a call event at pc 0, line events for
		// each non-quiet statement starting at this pc, and a return event when the instruction is
		// OP_RETURN.
		if (_hookon && !_inhook) {
			// calls and returns are reported for every function, lines where a statement starts a new
			// line only for functions compiled with debug information
			SQFunctionProto *fp = CLOSURE()->Proto();
			SQInteger pc = ip - fp->_code.data();
			if (pc == 0) CallDebugHook('c', fp, fp->GetLine(0));
			if (fp->_debuginfo) {
				auto [b, e] = fp->StmtLinesAt(pc);
				for (; b < e; ++b)
					if (!b->quiet) CallDebugHook('l', fp, b->line);
			}
			// The hook call may grow the stack or the frame list, so pointers are refreshed before
			// the next hook call and again before dispatch.
			RELOAD();
			if (fp->_code[pc].op == OP_RETURN) CallDebugHook('r', fp, fp->StmtLineAt(pc));
			RELOAD();
		}
		i = *ip++;
		// ci->_ip is stored before the handler runs, so calls, traps, yields and error reports see
		// the position after this instruction.
		ci->_ip = ip;
#if SQ_THREADED_DISPATCH
		goto *kHandlers[i.op];
#endif
		switch (i.op) {
		CASE(OP_LOADNULL)
			for (int n = 0; n < i.b; n++) stk[i.a + n].Null();
			DISPATCH_FAST();
		CASE(OP_LOADK) stk[i.a] = lits[i.sbx]; DISPATCH_FAST();
		CASE(OP_LOADINT) stk[i.a] = (SQInteger)i.sbx; DISPATCH_FAST();
		CASE(OP_LOADBOOL) stk[i.a] = (bool)(i.b != 0); DISPATCH_FAST();
		CASE(OP_MOVE) stk[i.a] = stk[i.b]; DISPATCH_FAST();
		CASE(OP_LOADROOT) stk[i.a] = _roottable; DISPATCH_FAST();
		// The fast paths read a table's own key, an in-range array index or an instance slot.
		// Misses, weakref values and other types take the general Get.
		CASE(OP_GET) {
			const SQObjectPtr &obj = stk[i.b];
			const SQObjectPtr &key = RC(i);
			if (_sqtype(obj) == OT_TABLE) {
				SQTable::Node *n = _table(obj)->FindNode(key);
				if (n && _sqtype(n->val) != OT_WEAKREF) {
					stk[i.a] = n->val;
					DISPATCH_FAST();
				}
			} else if (_sqtype(obj) == OT_ARRAY && _sqtype(key) == OT_INTEGER) {
				SQArray *a = _array(obj);
				SQInteger idx = _integer(key);
				if (idx >= 0 && idx < a->Size() && _sqtype(a->_values[idx]) != OT_WEAKREF) {
					stk[i.a] = a->_values[idx];
					DISPATCH_FAST();
				}
			} else if (_sqtype(obj) == OT_INSTANCE) {
				const SQObjectPtr *v = _instance(obj)->Find(key);
				if (v && _sqtype(*v) != OT_WEAKREF) {
					stk[i.a] = *v;
					DISPATCH_FAST();
				}
			}
			// Copies, because Get may call script metamethods that move the stack and invalidate
			// references into it.
			SQObjectPtr o(obj), k(key), tmp;
			if (!GetOrRaise(o, k, tmp)) {
				RELOAD();
				THROW();
			}
			RELOAD();
			stk[i.a] = std::move(tmp);
			DISPATCH();
		}
		// Reads a name from this (register 0), then the root table raw. When the root is not a
		// table, a full Get on it is used. Inside a method, x resolves to the instance's slot when
		// present and otherwise to root.x. A name found nowhere raises an index error.
		CASE(OP_GETNAME) {
			const SQObjectPtr &key = lits[i.b];
			const SQObjectPtr &self = stk[0];
			const SQObjectPtr *v = nullptr;
			if (_sqtype(self) == OT_TABLE) {
				if (SQTable::Node *n = _table(self)->FindNode(key)) v = &n->val;
			} else if (_sqtype(self) == OT_INSTANCE) {
				v = _instance(self)->Find(key);
			}
			if (v && _sqtype(*v) != OT_WEAKREF) {
				stk[i.a] = *v;
				DISPATCH_FAST();
			}
			SQObjectPtr s(self), k(key), tmp;
			int r = Get(s, k, tmp, false);
			if (r < 0) { RELOAD(); THROW(); }
			if (r == 0) {
				if (_sqtype(_roottable) == OT_TABLE && _table(_roottable)->Get(k, tmp)) {
					derefWeak(tmp);
					r = 1;
				} else if (_sqtype(_roottable) != OT_TABLE) {
					r = Get(_roottable, k, tmp, false);
					if (r < 0) { RELOAD(); THROW(); }
				}
			}
			RELOAD();
			if (r == 0) {
				RaiseIdxError(k);
				THROW();
			}
			stk[i.a] = std::move(tmp);
			DISPATCH();
		}
		// Only an existing slot is written: a table key of this, or an instance field found by
		// FindField. Next come delegates and _set through Set, then an existing key of the root
		// table. A name present nowhere raises, so this never creates a global.
		CASE(OP_SETNAME) {
			{
				const SQObjectPtr &self = stk[0];
				SQObjectPtr *dest = nullptr;
				if (_sqtype(self) == OT_TABLE) {
					if (SQTable::Node *n = _table(self)->FindNode(lits[i.c])) dest = &n->val;
				} else if (_sqtype(self) == OT_INSTANCE) {
					dest = _instance(self)->FindField(lits[i.c]);
				}
				if (dest) {
					*dest = stk[i.b];
					DISPATCH_FAST();
				}
			}
			SQObjectPtr s(stk[0]), k(lits[i.c]), v(stk[i.b]);
			int r = Set(s, k, v);
			if (r < 0) { RELOAD(); THROW(); }
			if (r == 0) {
				if (_sqtype(_roottable) == OT_TABLE && _table(_roottable)->Set(k, v)) r = 1;
			}
			RELOAD();
			if (r == 0) {
				RaiseIdxError(k);
				THROW();
			}
			DISPATCH();
		}
		CASE(OP_SET) {
			SQObjectPtr &obj = stk[i.a];
			const SQObjectPtr &key = RB(i);
			const SQObjectPtr &val = RC(i);
			// The fast path writes an existing table key or an in-range array index. Anything else
			// goes through SetOrRaise, which adds no slots.
			if (_sqtype(obj) == OT_TABLE) {
				SQTable::Node *n = _table(obj)->FindNode(key);
				if (n) {
					n->val = val;
					DISPATCH();
				}
			} else if (_sqtype(obj) == OT_ARRAY && _sqtype(key) == OT_INTEGER) {
				SQArray *a = _array(obj);
				SQInteger idx = _integer(key);
				if (idx >= 0 && idx < a->Size()) {
					a->_values[idx] = val;
					DISPATCH();
				}
			}
			SQObjectPtr o(obj), k(key), v(val);
			bool ok = SetOrRaise(o, k, v);
			RELOAD();
			if (!ok) THROW();
			DISPATCH();
		}
		CASE(OP_NEWSLOT)
		CASE(OP_NEWSLOTA) {
			// k bit 4 marks a static member, and k bit 8 sends class members through _newmember.
			// OP_NEWSLOTA takes the attributes from register c + 1.
			SQObjectPtr o(stk[i.a]), k(RB(i)), v(RC(i));
			bool bstatic = (i.k & 4) != 0;
			if (_sqtype(o) == OT_CLASS) {
				// members of a class body go through _newmember with their attributes
				SQObjectPtr attrs;
				if (i.op == OP_NEWSLOTA) attrs = stk[i.c + 1];
				if (!NewClassMember(o, k, v, attrs, bstatic, (i.k & 8) != 0)) { RELOAD(); THROW(); }
			} else if (!NewSlot(o, k, v, bstatic)) { RELOAD(); THROW(); }
			RELOAD();
			DISPATCH();
		}
		CASE(OP_DELETE) {
			SQObjectPtr o(stk[i.b]), k(RC(i)), res;
			if (!DeleteSlot(o, k, res)) { RELOAD(); THROW(); }
			RELOAD();
			stk[i.a] = std::move(res);
			DISPATCH();
		}
		// Entries captured by value are stored directly; captured locals are SQOuter objects read
		// through Ref(), whether still open or closed.
		CASE(OP_GETOUTER) {
			const SQObjectPtr &o = CLOSURE()->Outers()[i.b];
			stk[i.a] = _sqtype(o) == OT_OUTER ? _outer(o)->Ref() : o;
			DISPATCH_FAST();
		}
		CASE(OP_SETOUTER) _outer(CLOSURE()->Outers()[i.a])->Ref() = stk[i.b]; DISPATCH_FAST();
		// Integer division and modulo always go to Arith, for its division-by-zero and -1 rules.
		// Float modulo and every non-numeric operand do too, with i.op - OP_ADD as the Arith
		// operation.
		CASE(OP_ADD) CASE(OP_SUB) CASE(OP_MUL) CASE(OP_DIV) CASE(OP_MOD) {
			const SQObjectPtr &a = RB(i);
			const SQObjectPtr &b = RC(i);
			if (_sqtype(a) == OT_INTEGER && _sqtype(b) == OT_INTEGER) {
				SQUnsignedInteger x = (SQUnsignedInteger)_integer(a), y = (SQUnsignedInteger)_integer(b);
				switch (i.op) {
				case OP_ADD: stk[i.a] = (SQInteger)(x + y); DISPATCH_FAST();
				case OP_SUB: stk[i.a] = (SQInteger)(x - y); DISPATCH_FAST();
				case OP_MUL: stk[i.a] = (SQInteger)(x * y); DISPATCH_FAST();
				default: break;
				}
			} else if ((_sqtype(a) & SQOBJECT_NUMERIC) && (_sqtype(b) & SQOBJECT_NUMERIC)) {
				// a float with a float or an integer: float arithmetic, as Arith does
				const SQFloat fa = tofloat(a), fb = tofloat(b);
				switch (i.op) {
				case OP_ADD: stk[i.a] = fa + fb; DISPATCH_FAST();
				case OP_SUB: stk[i.a] = fa - fb; DISPATCH_FAST();
				case OP_MUL: stk[i.a] = fa * fb; DISPATCH_FAST();
				case OP_DIV: stk[i.a] = fa / fb; DISPATCH_FAST();
				default: break;
				}
			}
			SQObjectPtr x(a), y(b), r;
			if (!Arith(i.op - OP_ADD, r, x, y)) { RELOAD(); THROW(); }
			RELOAD();
			stk[i.a] = std::move(r);
			DISPATCH();
		}
		CASE(OP_INC) {
			SQObjectPtr &src = stk[i.b];
			// c is read as a signed 16-bit step: a field value of 0xFFFF gives -1.
			SQInteger d = (int16_t)i.c;
			if (_sqtype(src) == OT_INTEGER) {
				stk[i.a] = (SQInteger)((SQUnsignedInteger)_integer(src) + (SQUnsignedInteger)d);
				DISPATCH_FAST();
			}
			if (_sqtype(src) == OT_FLOAT) {
				stk[i.a] = _float(src) + (SQFloat)d;
				DISPATCH_FAST();
			}
			// Other types get Arith's + rules: "a" stepped by 1 gives "a1", and an instance uses
			// _add.
			SQObjectPtr x(src), y(d), r;
			if (!Arith(0, r, x, y)) { RELOAD(); THROW(); }
			RELOAD();
			stk[i.a] = std::move(r);
			DISPATCH();
		}
		CASE(OP_BAND) CASE(OP_BOR) CASE(OP_BXOR) CASE(OP_SHL) CASE(OP_SHR) CASE(OP_USHR) {
			SQObjectPtr r;
			// Bitwise runs no script code, so stk stays valid and needs no reload.
			if (!Bitwise(i.op, r, RB(i), RC(i))) THROW();
			stk[i.a] = std::move(r);
			DISPATCH();
		}
		CASE(OP_EQ) CASE(OP_NE) {
			// Equality never calls metamethods, so neither operand can move the stack.
			bool eq = IsEqual(RB(i), RC(i));
			stk[i.a] = (bool)(i.op == OP_EQ ? eq : !eq);
			DISPATCH_FAST();
		}
		CASE(OP_LT) CASE(OP_LE) CASE(OP_GT) CASE(OP_GE) CASE(OP_CMP3) {
			const SQObjectPtr &a = RB(i);
			const SQObjectPtr &b = RC(i);
			SQInteger res;
			if (!sqNumCmp(a, b, res)) {
				SQObjectPtr x(a), y(b);
				if (!ObjCmp(x, y, res)) { RELOAD(); THROW(); }
				RELOAD();
			}
			switch (i.op) {
			case OP_LT: stk[i.a] = (bool)(res < 0); break;
			case OP_LE: stk[i.a] = (bool)(res <= 0); break;
			case OP_GT: stk[i.a] = (bool)(res > 0); break;
			case OP_GE: stk[i.a] = (bool)(res >= 0); break;
			// OP_CMP3 stores res itself, which for strings is the byte difference, not just -1, 0
			// or 1.
			default: stk[i.a] = res; break;
			}
			DISPATCH_FAST();
		}
		// a holds the comparison opcode, not a register. Two integers compare directly, where any
		// opcode outside LT, LE, GT, GE and EQ acts as NE. EQ and NE otherwise use IsEqual, and
		// the rest use ordering. When the comparison holds, the following jump is skipped and
		// execution falls through; when it fails, the jump runs.
		CASE(OP_CMPJ) {
			const SQObjectPtr &a = RB(i);
			const SQObjectPtr &b = RC(i);
			bool r = false;
			if (_sqtype(a) == OT_INTEGER && _sqtype(b) == OT_INTEGER) {
				SQInteger x = _integer(a), y = _integer(b);
				switch (i.a) {
				case OP_LT: r = x < y; break;
				case OP_LE: r = x <= y; break;
				case OP_GT: r = x > y; break;
				case OP_GE: r = x >= y; break;
				case OP_EQ: r = x == y; break;
				default: r = x != y; break;
				}
			} else if (i.a == OP_EQ || i.a == OP_NE) {
				r = IsEqual(a, b) == (i.a == OP_EQ);
			} else {
				SQInteger res;
				if (!sqNumCmp(a, b, res)) {
					SQObjectPtr x(a), y(b);
					if (!ObjCmp(x, y, res)) { RELOAD(); THROW(); }
					RELOAD();
				}
				switch (i.a) {
				case OP_LT: r = res < 0; break;
				case OP_LE: r = res <= 0; break;
				case OP_GT: r = res > 0; break;
				default: r = res >= 0; break;
				}
			}
			if (r) ip++;
			DISPATCH_FAST();
		}
		CASE(OP_IN) {
			bool r = false;
			// The key comes from b and the container from c, the reverse of In's argument names.
			SQObjectPtr k(RB(i)), o(RC(i));
			if (!In(k, o, r)) { RELOAD(); THROW(); }
			RELOAD();
			stk[i.a] = r;
			DISPATCH();
		}
		CASE(OP_INSTANCEOF) {
			bool r = false;
			if (!InstanceOf(RB(i), RC(i), r)) THROW();
			stk[i.a] = r;
			DISPATCH();
		}
		CASE(OP_NOT) stk[i.a] = sqIsFalse(stk[i.b]); DISPATCH_FAST();
		CASE(OP_NEG) {
			SQObjectPtr x(stk[i.b]), r;
			if (!Neg(r, x)) { RELOAD(); THROW(); }
			RELOAD();
			stk[i.a] = std::move(r);
			DISPATCH();
		}
		CASE(OP_BNOT)
			if (_sqtype(stk[i.b]) != OT_INTEGER) {
				Raise("attempt to perform a bitwise op on a %s", sqTypeName(_sqtype(stk[i.b])));
				THROW();
			}
			stk[i.a] = ~_integer(stk[i.b]);
			DISPATCH();
		CASE(OP_TYPEOF) {
			SQObjectPtr x(stk[i.b]), r;
			if (!TypeOf(x, r)) { RELOAD(); THROW(); }
			RELOAD();
			stk[i.a] = std::move(r);
			DISPATCH();
		}
		CASE(OP_CLONE) {
			SQObjectPtr x(stk[i.b]), r;
			if (!Clone(x, r)) { RELOAD(); THROW(); }
			RELOAD();
			stk[i.a] = std::move(r);
			DISPATCH();
		}
		CASE(OP_JMP)
			ip += i.sbx;
			if (i.sbx < 0) CHECK_LIMIT();
			DISPATCH_FAST();
		CASE(OP_JZ)
			if (sqIsFalse(stk[i.a])) ip += i.sbx;
			DISPATCH_FAST();
		CASE(OP_JNZ)
			if (!sqIsFalse(stk[i.a])) {
				ip += i.sbx;
				if (i.sbx < 0) CHECK_LIMIT();
			}
			DISPATCH_FAST();
		// ci->_nargs counts this, so parameter a was passed exactly when more than a arguments
		// arrived. Example: f(x, y = 5) called as f(1) has nargs 2; y is slot 2, 2 > 2 fails, and
		// the default is computed.
		CASE(OP_JMPARG)
			if (ci->_nargs > i.a) ip += i.sbx;
			DISPATCH_FAST();
		// Captured locals at or above register a become closed copies. A closure made in one pass
		// of a loop therefore keeps that pass's value.
		CASE(OP_CLOSE) CloseOuters(_stackbase + i.a); DISPATCH_FAST();
		// Register a receives the method and a + 1 the receiver, ready for OP_CALL. The
		// default-delegate fast path only serves string keys on types that PlainDefaultDelegate
		// covers.
		CASE(OP_PREPCALL) {
			{
				const SQObjectPtr &self = stk[i.b];
				const SQObjectPtr &key = RC(i);
				const SQObjectPtr *v = nullptr;
				if (_sqtype(self) == OT_TABLE) {
					if (SQTable::Node *n = _table(self)->FindNode(key)) v = &n->val;
				} else if (_sqtype(self) == OT_INSTANCE) {
					v = _instance(self)->Find(key);
				} else if (_sqtype(key) == OT_STRING) {
					// arrays, strings, numbers, functions...: a method of their default delegate
					if (SQTable *dd = PlainDefaultDelegate(_sqtype(self)))
						if (SQTable::Node *n = dd->FindNode(key)) v = &n->val;
				}
				if (v && _sqtype(*v) != OT_WEAKREF) {
					// the method is taken before either register is written: the object may sit in one of them
					SQObjectPtr m(*v);
					// When b is a + 1, the receiver is already in place.
					if (i.b != i.a + 1) stk[i.a + 1] = self;
					stk[i.a] = std::move(m);
					DISPATCH();
				}
			}
			SQObjectPtr o(stk[i.b]), k(RC(i)), tmp;
			if (!GetOrRaise(o, k, tmp)) { RELOAD(); THROW(); }
			RELOAD();
			stk[i.a + 1] = std::move(o);
			stk[i.a] = std::move(tmp);
			DISPATCH();
		}
		// Register b holds the callee, followed by the arguments starting with this, c counts
		// them, and a receives the result. The fast path is a plain script call that is neither a
		// tail call nor a generator.
		CASE(OP_CALL) {
			SQInteger nargs = i.c;
			SQInteger newbase = _stackbase + i.b + 1;
			if (_sqtype(stk[i.b]) == OT_CLOSURE && !(i.k & 1) && !_closure(stk[i.b])->Proto()->_bgenerator) {
				// The common call: the callee slot keeps the closure alive, and the new frame takes its own
				// reference, so no copy is needed.
				if (!StartCall(_closure(stk[i.b]), i.a, nargs, newbase, false)) { RELOAD(); THROW(); }
				LOADFRAME();
				DISPATCH();
			}
			SQObjectPtr clo = stk[i.b];
			switch (_sqtype(clo)) {
			case OT_CLOSURE: {
				SQClosure *c = _closure(clo);
				if (c->Proto()->_bgenerator) {
					SQObjectPtr g;
					if (!MakeGenerator(c, nargs, newbase, g)) { RELOAD(); THROW(); }
					RELOAD();
					stk[i.a] = std::move(g);
					DISPATCH();
				}
				// A generator frame or a constructor frame makes an ordinary call instead. A
				// generator frame must end through the return path, and a constructor frame must
				// return its own this.
				if ((i.k & 1) && !ci->_generator && !ci->_ctor) {
					// tail call: the callee replaces the current frame
					SQCallInfo saved = *ci;
					CloseOuters(_stackbase);
					SQInteger base = _stackbase;
					for (SQInteger n = 0; n < nargs; n++) _stack[base + n] = std::move(_stack[newbase + n]);
					for (SQInteger n = base + nargs; n < _top; n++) _stack[n].Null();
					_calls.pop_back();
					_stackbase = saved._prevstkbase;
					_top = saved._prevtop;
					if (!StartCall(c, saved._target, nargs, base, true)) {
						// frame is gone: report from the caller's point of view
						if ((SQInteger)_calls.size() <= entrycalls) {
							_nnativecalls--;
							if (raiseerror) CallErrorHandler(_lasterror);
							return false;
						}
						RELOAD();
						THROW();
					}
					// The callee inherits _root, so its return leaves Run as the replaced frame's
					// return would have.
					_calls.back()._root = saved._root;
					LOADFRAME();
					DISPATCH();
				}
				if (!StartCall(c, i.a, nargs, newbase, false)) { RELOAD(); THROW(); }
				LOADFRAME();
				DISPATCH();
			}
			case OT_NATIVECLOSURE: {
				SQObjectPtr ret;
				bool suspend;
				bool ok = CallNative(_nativeclosure(clo), nargs, newbase, ret, suspend);
				RELOAD();
				if (!ok) THROW();
				stk[i.a] = std::move(ret);
				if (suspend) {
					// a thread suspended itself: leave this execution
					_suspend_requested = false;
					// The entry depth and the absolute slot of register a let sqThreadCall resume
					// this execution later and deliver the wakeup value there. Frames stay on the
					// stack while suspended.
					_suspend_entry = entrycalls;
					_suspend_target = _stackbase + i.a;
					_nnativecalls--;
					outres = _suspendvalue;
					_suspended = 1;
					return true;
				}
				DISPATCH();
			}
			case OT_CLASS: {
				// run a script constructor in this loop so nested construction does not recurse in C
				SQObjectPtr inst, ctor;
				CreateClassInstance(_class(clo), inst, ctor);
				if (_sqtype(ctor) == OT_CLOSURE && !_closure(ctor)->Proto()->_bgenerator) {
					_stack[newbase] = inst;
					if (!StartCall(_closure(ctor), i.a, nargs, newbase, false)) { RELOAD(); THROW(); }
					// A constructor frame returns register 0, the instance, whatever its return
					// statement says. Native or generator constructors go through Call instead.
					_calls.back()._ctor = true;
					LOADFRAME();
					DISPATCH();
				}
				SQObjectPtr ret;
				bool ok = Call(clo, nargs, newbase, ret, false);
				RELOAD();
				if (!ok) THROW();
				stk[i.a] = std::move(ret);
				DISPATCH();
			}
			default: {
				SQObjectPtr ret;
				bool ok = Call(clo, nargs, newbase, ret, false);
				RELOAD();
				if (!ok) THROW();
				stk[i.a] = std::move(ret);
				DISPATCH();
			}
			}
		}
		CASE(OP_RETURN)
		CASE(OP_YIELD) {
			SQObjectPtr ret;
			// A constructor returns this; k bit 1 returns null. Target, root and foreach flags are
			// read before PopFrame destroys the frame.
			if (ci->_ctor) ret = stk[0];
			else if (!(i.k & 1)) ret = stk[i.a];
			bool isyield = i.op == OP_YIELD;
			SQGenerator *gen = ci->_generator;
			if (isyield && !gen) {
				Raise("yield outside a generator");
				THROW();
			}
			SQInteger target = ci->_target;
			bool root = ci->_root;
			bool foreachgen = ci->_foreach;
			if (gen) {
				if (isyield) {
					// The registers and the argument count are saved, and the resume position is
					// ip, just after the yield. Traps opened in this frame move into the
					// generator, and captured locals are parked relative to the frame base, then
					// restored by StartGenerator.
					SQInteger nargs = _integer(gen->_stack.back());
					gen->_stack.clear();
					// free variables of the frame move with it into the generator
					while (_openouters && _openouters->_idx >= _stackbase) {
						SQOuter *o = _openouters;
						_openouters = o->_nextopen;
						o->_idx -= _stackbase;
						o->_gen = gen;
						o->_nextopen = gen->_parked;
						gen->_parked = o;
					}
					SQFunctionProto *fp = CLOSURE()->Proto();
					SQInteger n = fp->_stacksize;
					gen->_stack.resize(n + 1);
					for (SQInteger k = 0; k < n; k++) gen->_stack[k] = std::move(_stack[_stackbase + k]);
					gen->_stack[n] = SQObjectPtr(nargs);
					gen->_pc = ip - fp->_code.data();
					for (SQInteger t = ci->_etraps; t < (SQInteger)_etraps.size(); t++) gen->_etraps.push_back(_etraps[t]);
					_etraps.resize(ci->_etraps);
					gen->_state = eSuspended;
				} else {
					// A generator that returns is dead: its captured locals are closed and its
					// saved stack is dropped, so resuming it later raises.
					CloseOuters(_stackbase);
					_etraps.resize(ci->_etraps);
					gen->_state = eDead;
					gen->_stack.clear();
				}
			} else {
				if (_openouters && _openouters->_idx >= _stackbase) CloseOuters(_stackbase);
				if ((SQInteger)_etraps.size() != ci->_etraps) _etraps.resize(ci->_etraps);
			}
			PopFrame();
			// Matches the reference StartGenerator took, released only after the frame is gone.
			if (gen) sqRelease(OT_GENERATOR, SQObjectValue{.pGenerator = gen});
			// Reached by the frame Call started, so Run ends here and hands the value to the host.
			if (root) {
				_nnativecalls--;
				outres = std::move(ret);
				return true;
			}
			LOADFRAME();
			// OP_FOREACH advanced ip past its exit jump before resuming. On return, ip steps back
			// onto that jump so the loop ends. On yield, the value lands in the value register and
			// the loop body runs.
			if (foreachgen) {
				if (!isyield) {
					// generator finished: continue at the loop's exit jump
					ip--;
					ci->_ip = ip;
				} else if (target >= 0) stk[target] = std::move(ret);
				DISPATCH();
			}
			if (target >= 0) stk[target] = std::move(ret);
			DISPATCH();
		}
		CASE(OP_RESUME) {
			SQObjectPtr g(stk[i.b]);
			if (_sqtype(g) != OT_GENERATOR) {
				Raise("trying to resume a '%s',only genenerator can be resumed", sqTypeName(_sqtype(g)));
				THROW();
			}
			if (!StartGenerator(_generator(g), i.a, false)) { RELOAD(); THROW(); }
			LOADFRAME();
			DISPATCH();
		}
		// b is a size hint; the table starts empty.
		CASE(OP_NEWTABLE) stk[i.a] = SQObjectPtr(SQTable::Create(_sharedstate, i.b)); DISPATCH_FAST();
		// b only reserves capacity; the array starts with no elements.
		CASE(OP_NEWARRAY) {
			SQArray *a = SQArray::Create(_sharedstate, 0);
			a->_values.reserve(i.b);
			stk[i.a] = SQObjectPtr(a);
			DISPATCH();
		}
		CASE(OP_APPEND) {
			SQObjectPtr v(RB(i));
			_array(stk[i.a])->_values.push_back(std::move(v));
			DISPATCH();
		}
		// A value captured by value is copied from the register. A captured local becomes a shared
		// outer found or made by FindOuter. An outer of the enclosing function is copied, so both
		// closures share the same variable.
		CASE(OP_CLOSURE) {
			SQClosure *cl = CLOSURE();
			SQFunctionProto *f = _funcproto(cl->Proto()->_functions[i.b]);
			SQClosure *c = SQClosure::Create(_sharedstate, f);
			SQObjectPtr co(c);
			const SQObjectSpan vals = c->Outers();
			for (size_t n = 0; n < f->_outervalues.size(); n++) {
				const SQOuterVarInfo &ov = f->_outervalues[n];
				if (ov._byvalue && ov._fromlocal) vals[n] = stk[ov._src];
				else if (ov._fromlocal) vals[n] = SQObjectPtr(FindOuter(_stackbase + ov._src));
				else vals[n] = cl->Outers()[ov._src];
			}
			// default parameter values, computed by the enclosing function into registers c..
			for (SQInteger d = 0, nout = (SQInteger)f->_outervalues.size(); d < f->_ndefaults; d++)
				vals[nout + d] = stk[i.c + d];
			stk[i.a] = std::move(co);
			DISPATCH();
		}
		// Register b receives the key, b + 1 the value and b + 2 the iteration state, which starts
		// null and is read as 0. When the container is exhausted, the next instruction, the exit
		// jump, runs; otherwise ip++ skips it into the body. Example: [10, 20] gives key 0 value
		// 10 state 1, then key 1 value 20 state 2, then exits.
		CASE(OP_FOREACH) {
			SQObjectPtr &cont = stk[i.a];
			SQInteger kr = i.b;
			switch (_sqtype(cont)) {
			case OT_TABLE: {
				SQTable *t = _table(cont);
				SQInteger idx = _sqtype(stk[kr + 2]) == OT_INTEGER ? _integer(stk[kr + 2]) : 0;
				SQInteger n = t->Next(idx);
				if (n < 0) DISPATCH();
				stk[kr] = t->_nodes[n].key;
				stk[kr + 1] = t->_nodes[n].val;
				derefWeak(stk[kr + 1]);
				// The state is the position after the node returned, so the next Next call starts
				// past it.
				stk[kr + 2] = (SQInteger)(n + 1);
				ip++;
				DISPATCH();
			}
			case OT_ARRAY: {
				SQArray *a = _array(cont);
				SQInteger idx = _sqtype(stk[kr + 2]) == OT_INTEGER ? _integer(stk[kr + 2]) : 0;
				if (idx >= a->Size()) DISPATCH();
				stk[kr] = idx;
				stk[kr + 1] = a->_values[idx];
				derefWeak(stk[kr + 1]);
				stk[kr + 2] = (SQInteger)(idx + 1);
				ip++;
				DISPATCH();
			}
			case OT_STRING: {
				SQString *s = _string(cont);
				SQInteger idx = _sqtype(stk[kr + 2]) == OT_INTEGER ? _integer(stk[kr + 2]) : 0;
				if (idx >= s->_len) DISPATCH();
				stk[kr] = idx;
				stk[kr + 1] = (SQInteger)(signed char)s->_val[idx];
				stk[kr + 2] = (SQInteger)(idx + 1);
				ip++;
				DISPATCH();
			}
			case OT_CLASS: {
				SQObjectPtr k, v;
				SQObjectPtr pos(stk[kr + 2]);
				SQInteger n = _class(cont)->Next(pos, k, v);
				if (n < 0) DISPATCH();
				stk[kr] = std::move(k);
				stk[kr + 1] = std::move(v);
				stk[kr + 2] = n;
				ip++;
				DISPATCH();
			}
			// _nexti receives the previous key, null at the start, and returns the next key or
			// null to stop. The value is read with a full Get, so _get may supply it.
			case OT_INSTANCE: case OT_USERDATA: {
				SQObjectPtr mm;
				SQObjectPtr c(cont);
				bool has = _sqtype(c) == OT_INSTANCE ? _instance(c)->GetMetaMethod(MT_NEXTI, mm)
													: _delegable(c)->GetMetaMethod(this, MT_NEXTI, mm);
				if (has) {
					SQObjectPtr prev(stk[kr + 2]), nk;
					if (!CallMeta(mm, c, 1, &prev, nk)) { RELOAD(); THROW(); }
					RELOAD();
					if (_sqtype(nk) == OT_NULL) DISPATCH();
					// the key is set first; a key that cannot be read (_get throwing included) ends the loop
					// with "_nexti returned an invalid idx"
					stk[kr] = nk;
					SQObjectPtr v;
					int r = Get(c, nk, v, false);
					RELOAD();
					if (r <= 0) {
						Raise("_nexti returned an invalid idx");
						THROW();
					}
					stk[kr + 1] = std::move(v);
					stk[kr + 2] = std::move(nk);
					ip++;
					DISPATCH();
				}
				if (_sqtype(c) == OT_INSTANCE) {  // an instance is iterated only through its _nexti
					Raise("_nexti failed");
					THROW();
				}
				Raise("cannot iterate %s", sqTypeName(_sqtype(c)));
				THROW();
			}
			// The key counts the values produced, starting at 0. The value arrives through the
			// generator's yield into register b + 1, and the loop ends once the generator is dead.
			case OT_GENERATOR: {
				SQGenerator *g = _generator(cont);
				if (g->_state == eDead) DISPATCH();
				SQInteger count = _sqtype(stk[kr + 2]) == OT_INTEGER ? _integer(stk[kr + 2]) : 0;
				stk[kr] = count;
				stk[kr + 2] = (SQInteger)(count + 1);
				ip++;
				// The position past the exit jump is saved before the resume, so OP_RETURN can
				// step back onto the jump and a yield continues into the body.
				ci->_ip = ip;
				SQObjectPtr gkeep(cont);
				if (!StartGenerator(g, kr + 1, true)) { RELOAD(); THROW(); }
				LOADFRAME();
				DISPATCH();
			}
			default:
				Raise("cannot iterate %s", sqTypeName(_sqtype(cont)));
				THROW();
			}
		}
		CASE(OP_CLASS) {
			SQClass *base = nullptr;
			if (i.k & 1) {
				if (_sqtype(stk[i.b]) != OT_CLASS) {
					Raise("trying to inherit from a %s", sqTypeName(_sqtype(stk[i.b])));
					THROW();
				}
				base = _class(stk[i.b]);
			}
			SQClass *c = SQClass::Create(_sharedstate, base);
			SQObjectPtr co(c);
			if (i.k & 2) c->_attributes = stk[i.c];
			// _inherited runs on the new class, with the class attributes as argument, after those
			// attributes are set.
			if (base && _sqtype(base->_metamethods[MT_INHERITED]) != OT_NULL) {
				SQObjectPtr mm = base->_metamethods[MT_INHERITED], r;
				SQObjectPtr attrs = c->_attributes;
				if (!CallMeta(mm, co, 1, &attrs, r)) { RELOAD(); THROW(); }
				RELOAD();
			}
			stk[i.a] = std::move(co);
			DISPATCH();
		}
		CASE(OP_THROW) _lasterror = stk[i.a]; THROW();
		// The trap records the frame depth and the position of the next instruction, the jump to
		// the handler. ip++ skips that jump so the try body runs. On an error, execution resumes
		// at the jump with the error in register a.
		CASE(OP_PUSHTRAP) {
			SQExceptionTrap t;
			t._stackbase = _stackbase;
			t._callsdepth = (SQInteger)_calls.size();
			t._ip = ip;
			t._extarget = i.a;
			_etraps.push_back(t);
			ip++;
			DISPATCH();
		}
		CASE(OP_POPTRAP)
			for (int n = 0; n < i.b && !_etraps.empty(); n++) _etraps.pop_back();
			DISPATCH();
		CASE(OP_GETBASE)
			if (SQClass *base = CLOSURE()->_base) stk[i.a] = SQObjectPtr(base);
			else stk[i.a].Null();
			DISPATCH();
		default: L_invalid: Raise("invalid instruction"); THROW();
		}

	// Only traps pushed by this execution catch the error. Frames above the trap's depth are
	// popped, and any generator running in them is killed and released. With _notifyallexceptions
	// set, the handler also sees errors that a try catches.
	exception_trap: {
		SQObjectPtr err = _lasterror;
		if ((SQInteger)_etraps.size() > entrytraps) {
			if (_sharedstate->_notifyallexceptions) CallErrorHandler(err);
			SQExceptionTrap t = _etraps.back();
			_etraps.pop_back();
			while ((SQInteger)_calls.size() > t._callsdepth) {
				SQCallInfo &c = _calls.back();
				CloseOuters(_stackbase);
				SQGenerator *g = c._generator;
				if (g) {
					g->_state = eDead;
					g->_stack.clear();
				}
				PopFrame();
				if (g) sqRelease(OT_GENERATOR, SQObjectValue{.pGenerator = g});
			}
			LOADFRAME();
			// Captured locals of the try block are closed before the error value is written to
			// register _extarget.
			CloseOuters(_stackbase + t._extarget);  // locals of the abandoned try block
			ip = t._ip;
			stk[t._extarget] = err;
			DISPATCH();
		}
		// The handler is called before any frame is popped, so it can still inspect the frames
		// that raised.
		if (raiseerror) CallErrorHandler(err);
		while ((SQInteger)_calls.size() > entrycalls) {
			SQCallInfo &c = _calls.back();
			CloseOuters(_stackbase);
			// Traps are cut back to the frame's recorded count, or left alone if fewer remain.
			_etraps.resize(c._etraps < (SQInteger)_etraps.size() ? c._etraps : _etraps.size());
			SQGenerator *g = c._generator;
			if (g) {
				g->_state = eDead;
				g->_stack.clear();
			}
			PopFrame();
			if (g) sqRelease(OT_GENERATOR, SQObjectValue{.pGenerator = g});
		}
		_nnativecalls--;
		// The error is reset because the handler or the unwinding may have replaced _lasterror.
		_lasterror = err;
		return false;
	}
	}
}

// Runs a thread: the first call starts its function, later calls resume it after suspend().
bool sqThreadCall(SQVM *caller, SQVM *t, SQInteger nargs, const SQObjectPtr *args, SQObjectPtr &res, bool wakeup) {
	// Without wakeup, an idle thread is started: its function is pushed with the root table as
	// this and called with raiseerror true. With wakeup, a suspended thread resumes at the
	// execution saved in _suspend_entry. The first argument, or null, becomes the result of the
	// native that suspended it.
	if (t == caller) return caller->Raise("cannot call a running thread");
	SQInteger base = t->_top;
	bool ok;
	if (!wakeup) {
		if (t->_suspended || !t->_calls.empty()) return caller->Raise("wrong status");
		if (!t->GrowStack(t->_top + nargs + 2)) return caller->Raise("stack overflow");
		SQObjectPtr fn = t->_threadfunc;
		t->Push(fn);
		t->Push(t->_roottable);
		for (SQInteger i = 0; i < nargs; i++) t->Push(args[i]);
		ok = t->Call(fn, nargs + 1, base + 1, res, true);
	} else {
		if (!t->_suspended) return caller->Raise(t->_calls.empty() ? "cannot wakeup a idle thread" : "wrong status");
		t->_stack[t->_suspend_target] = nargs > 0 ? args[0] : SQObjectPtr();
		t->_suspended = 0;
		t->_resume_entry = t->_suspend_entry;
		ok = t->Execute(res, true);
	}
	// On failure the error moves to the caller and the thread's stack is cleared, leaving it idle.
	if (!ok) {
		caller->_lasterror = t->_lasterror;
		while (t->_top > 0) t->Pop();
		t->_stackbase = 0;
		t->_suspended = 0;
		return false;
	}
	// A thread that suspended again keeps its stack for the next wakeup; one that finished is
	// cleared.
	if (!t->_suspended) {
		while (t->_top > 0) t->Pop();
		t->_stackbase = 0;
	}
	return true;
}
