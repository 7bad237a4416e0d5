// Virtual machine, call frames and the state shared by a VM and its threads.
#pragma once
#include "sqobject.h"
#include <new>
#include <type_traits>

// Limits that turn runaway scripts into script errors instead of crashes.
constexpr SQInteger SQ_MAX_CALLS = (SQInteger)1 << 21;  // script frames per VM (the stack grows up to this)
constexpr SQInteger SQ_MAX_NATIVE_NESTING = 150;     // nested C-level entries into the VM
// Frames (script and native) the runtime error handler may use beyond the two
// limits above, so that a stack overflow can still be reported.
constexpr SQInteger SQ_ERROR_HANDLER_HEADROOM = 64;
constexpr SQInteger SQ_MAX_STACK = (SQInteger)1 << 24;  // stack slots per VM
constexpr SQInteger SQ_MAX_STRING = (SQInteger)1 << 26;  // bytes in one string
constexpr SQInteger SQ_MAX_ARRAY = (SQInteger)1 << 24;   // elements in one array
// Memory the runtime error handler may charge beyond a memory limit, so that
// "out of memory" can still be reported with its call stack.
constexpr size_t SQ_ERROR_HANDLER_MEMORY = (size_t)1 << 20;

struct SQSharedState {
	SQString **_strings = nullptr;
	SQInteger _strcap = 0, _strcount = 0;
	SQChainHead _gchead;  // start of the chain of collectable objects
	SQObjectPtr _registry, _consts, _refs;
	SQObjectPtr _metamethodnames[MT_LAST];
	SQObjectPtr _constructorname;
	SQObjectPtr _table_dd, _array_dd, _string_dd, _number_dd, _closure_dd, _generator_dd, _thread_dd, _class_dd,
		_instance_dd, _weakref_dd;
	SQObjectPtr _errorhandler;
	SQCOMPILERERROR _compilererrorhandler = nullptr;
	SQPRINTFUNCTION _printfunc = nullptr, _errorfunc = nullptr;
	bool _notifyallexceptions = false;
	bool _debuginfo = false;
	std::vector<SQChar> _scratchpad;
	SQInteger _instrlimit = 0;  // 0: none
	SQInteger _instrcount = 0;
	size_t _memused = 0;      // see sqMemCharge
	size_t _memlimit = 0;     // 0: none
	size_t _memheadroom = 0;  // granted while the error handler runs
	SQInteger _execdepth = 0; // scripts running now (the limit applies only then)
	SQObjectPtr _oomerror;    // "out of memory", made at start: raising it allocates nothing
	std::vector<struct SQVM *> _threads;  // every VM that shares this state, the first is the main one
	SQObjectPtr _debughook;

	void Init(struct SQVM *mainvm);
	void Finalize();
	SQString *FindOrAddString(const SQChar *s, SQInteger len, SQHash h);
	void RemoveString(SQString *s);
	SQChar *GetScratchPad(SQInteger size);
	SQObjectPtr Str(const SQChar *s, SQInteger len = -1);
};

// One call frame. Plain data of 56 bytes: a deep recursion holds a million of them, and the frame stack
// moves them with realloc.
struct SQCallInfo {
	const SQInstruction *_ip = nullptr;
	SQObject _closure = {OT_NULL, {}};  // strong reference: taken by SQFrameStack::push, dropped by pop_back
	SQGenerator *_generator = nullptr;
	SQInt32 _prevstkbase = 0;  // stack indexes stay below SQ_MAX_STACK
	SQInt32 _prevtop = 0;
	SQInt32 _target = -1;
	SQInt32 _etraps = 0;
	SQInt32 _nargs = 0;
	bool _root = false;
	bool _native = false;
	bool _foreach = false;  // generator resumed by a foreach
	bool _ctor = false;     // constructor frame: returns its 'this' (the new instance)
};
static_assert(std::is_trivially_copyable_v<SQCallInfo> && sizeof(SQCallInfo) <= 56);

// The call frames of a machine, innermost last. A call and a return construct and allocate nothing;
// the storage grows with realloc, which moves a large block by remapping it (no second copy at the peak).
class SQFrameStack {
public:
	SQFrameStack() = default;
	SQFrameStack(const SQFrameStack &) = delete;
	SQFrameStack &operator=(const SQFrameStack &) = delete;
	~SQFrameStack() {
		clear();
		std::free(_data);
	}
	SQInteger size() const { return _size; }
	bool empty() const { return _size == 0; }
	SQCallInfo &back() { return _data[_size - 1]; }
	SQCallInfo &operator[](SQInteger i) { return _data[i]; }
	SQCallInfo *begin() { return _data; }
	SQCallInfo *end() { return _data + _size; }
	// A new innermost frame running closure (a script or native closure of that type), every other field
	// at its default.
	SQCallInfo &push(SQObjectType type, SQRefCounted *closure) {
		if (_size == _cap) Grow();
		// field by field: a copy from a temporary frame is built on the machine stack and read back in
		// wider pieces than it was written, which the processor cannot forward from its store buffer
		SQCallInfo &c = _data[_size++];
		c._ip = nullptr;
		c._closure._type = type;
		c._closure._unVal.raw = 0;
		c._closure._unVal.pRefCounted = closure;
		closure->_uiRef++;
		c._generator = nullptr;
		c._prevstkbase = c._prevtop = 0;
		c._target = -1;
		c._etraps = c._nargs = 0;
		c._root = c._native = c._foreach = c._ctor = false;
		return c;
	}
	void pop_back() {
		const SQObject &o = _data[--_size]._closure;
		sqRelease(o._type, o._unVal);
	}
	void clear() { while (_size > 0) pop_back(); }
	void reserve(SQInteger n) { while (_cap < n) Grow(); }

private:
	void Grow() {
		const SQInteger ncap = _cap ? _cap * 2 : 16;
		void *n = std::realloc(_data, size_t(ncap) * sizeof(SQCallInfo));
		if (!n) throw std::bad_alloc();
		_data = static_cast<SQCallInfo *>(n);
		_cap = ncap;
	}
	SQCallInfo *_data = nullptr;
	SQInteger _size = 0, _cap = 0;
};

struct SQVM : public SQCollectable {
	SQSharedState *_ss_owned = nullptr;  // set on the main VM only
	SQSharedState *_sharedstate = nullptr;
	std::vector<SQObjectPtr> _stack;
	SQInteger _top = 0, _stackbase = 0;
	SQFrameStack _calls;
	std::vector<SQExceptionTrap> _etraps;
	SQOuter *_openouters = nullptr;
	SQObjectPtr _lasterror;
	SQObjectPtr _roottable;
	SQInteger _nnativecalls = 0;
	SQUserPointer _foreignptr = nullptr;
	SQInteger _suspended = 0;  // thread state
	bool _suspend_requested = false;
	SQObjectPtr _suspendvalue;
	SQObjectPtr _threadfunc;  // closure set by newthread before the first call
	bool _closing = false;
	SQInteger _resume_entry = -1;   // root frame index when re-entering a suspended thread
	SQInteger _suspend_entry = -1;
	SQInteger _suspend_target = -1; // stack slot that receives the wakeup value

	void Release() override;
	void EnumRefs(void (*f)(SQObject &, void *), void *ud) override;
	void Finalize() override;

	// stack helpers
	bool GrowStack(SQInteger needed);
	bool EnsureStack(SQInteger needed) { return needed <= (SQInteger)_stack.size() || GrowStack(needed); }
	void Push(const SQObjectPtr &o) {
		if (_top >= (SQInteger)_stack.size()) _stack.resize(_stack.size() * 2);  // host pushes are not capped
		_stack[_top++] = o;
	}
	void Pop() { _stack[--_top].Null(); }
	void Pop(SQInteger n) { for (SQInteger i = 0; i < n; i++) _stack[--_top].Null(); }
	SQObjectPtr &Top() { return _stack[_top - 1]; }
	SQObjectPtr &GetUp(SQInteger n) { return _stack[_top + n]; }
	SQObjectPtr &GetAt(SQInteger n) { return _stack[n]; }
	SQObjectPtr &StackGet(SQInteger idx) { return idx >= 0 ? _stack[_stackbase + idx - 1] : _stack[_top + idx]; }

	// errors
	bool Raise(const SQChar *fmt, ...);
	bool RaiseObj(const SQObjectPtr &o) { _lasterror = o; return false; }
	bool RaiseIdxError(const SQObject &key);
	void CallErrorHandler(const SQObjectPtr &e);

	// calls
	bool Call(const SQObjectPtr &closure, SQInteger nparams, SQInteger stackbase, SQObjectPtr &outres, bool raiseerror);
	bool CallNative(SQNativeClosure *nc, SQInteger nargs, SQInteger newbase, SQObjectPtr &retval, bool &suspend);
	bool StartCall(SQClosure *c, SQInteger target, SQInteger nargs, SQInteger newbase, bool tailcall);
	bool Execute(SQObjectPtr &outres, bool raiseerror, bool resumegen = false);
	bool Run(SQObjectPtr &outres, bool raiseerror, SQInteger entrycalls, SQInteger entrytraps, bool outofmemory);
	bool CallMeta(const SQObjectPtr &mm, const SQObjectPtr &self, SQInteger nargs, const SQObjectPtr *args, SQObjectPtr &res);
	bool StartGenerator(SQGenerator *g, SQInteger target, bool fromforeach);
	bool MakeGenerator(SQClosure *c, SQInteger nargs, SQInteger newbase, SQObjectPtr &res);
	bool SetupArgs(SQClosure *c, SQInteger nargs, SQInteger newbase);
	bool InstanceOf(const SQObjectPtr &a, const SQObjectPtr &b, bool &res);
	bool In(const SQObjectPtr &key, const SQObjectPtr &obj, bool &res);
	bool CallErrorHandlerGuarded(const SQObjectPtr &e);
	bool _inerrorhandler = false;
	SQInteger _limitheadroom = 0;  // extra frames granted while the error handler runs
	bool _inhook = false;
	bool _hookon = false;  // a debug hook is set: the dispatch loop reports to it (read when a frame is entered)
	void CallDebugHook(SQInteger type, SQFunctionProto *fp, SQInteger line);
	// object operations
	// 1: found, 0: not found (no error set), -1: error raised
	int Get(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool raw);
	bool GetOrRaise(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest);
	int Set(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val);  // like Get
	bool SetOrRaise(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val);
	bool NewSlot(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic);
	// Adds a class member; with usemeta (class bodies, newmember()) a _newmember metamethod takes it instead.
	bool NewClassMember(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, const SQObjectPtr &attrs,
		bool bstatic, bool usemeta);
	bool DeleteSlot(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &res);
	bool Clone(const SQObjectPtr &self, SQObjectPtr &target);
	bool ObjCmp(const SQObjectPtr &a, const SQObjectPtr &b, SQInteger &res);
	bool Arith(int op, SQObjectPtr &dest, const SQObjectPtr &a, const SQObjectPtr &b);
	bool Bitwise(int op, SQObjectPtr &dest, const SQObjectPtr &a, const SQObjectPtr &b);
	bool ToString(const SQObjectPtr &o, SQObjectPtr &res);
	bool StringCat(const SQObjectPtr &a, const SQObjectPtr &b, SQObjectPtr &dest);
	bool Neg(SQObjectPtr &dest, const SQObjectPtr &a);
	bool TypeOf(const SQObjectPtr &o, SQObjectPtr &dest);
	bool IsEqual(const SQObjectPtr &a, const SQObjectPtr &b);
	bool GetDefaultDelegate(const SQObjectPtr &self, SQObjectPtr &dd);
	// The default delegate of a type whose string-keyed members come only from it (not tables, classes,
	// instances or userdata), or null.
	SQTable *PlainDefaultDelegate(SQObjectType t);
	bool CreateClassInstance(SQClass *c, SQObjectPtr &inst, SQObjectPtr &ctor);
	void CloseOuters(SQInteger stackidx);
	SQOuter *FindOuter(SQInteger stackidx);
	void PopFrame();
	SQObjectPtr PrintObj(const SQObjectPtr &o);  // plain text of a value without metamethods
};

SQVM *sqNewVM(SQSharedState *ss);
bool sqStreq(const SQObject &a, const SQChar *s);
const SQChar *sqGetTypeName(const SQObjectPtr &o);  // typeof name ignoring _typeof
void sqRegisterBaseLib(SQVM *v);
void sqInitDefaultDelegates(SQVM *v);
// Compiles source text; on success pushes nothing and stores the main closure's prototype in out.
bool sqCompile(SQVM *v, SQLEXREADFUNC rd, SQUserPointer up, const SQChar *sourcename, SQObjectPtr &out, bool raiseerror);
SQInteger sqCollectGarbage(SQSharedState *ss);
// Returns an array holding every unreachable collectable object (they stay alive), or null.
bool sqResurrectUnreachable(SQSharedState *ss, SQObjectPtr &out);
void sqFormatFloat(SQChar *buf, size_t n, SQFloat f);
SQInteger sqFormatInt(SQChar *buf, SQInteger v);  // buf holds at least 21 characters
void sqSharedStateReleaseNames(SQSharedState *ss);
