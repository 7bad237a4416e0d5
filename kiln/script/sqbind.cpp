#include "script/sqbind.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "misc/log.h"
#include "misc/utils.h"
#include "platform/platform_files.h"
#include <sqstdaux.h>

namespace sqbind {

namespace {

constexpr const char* UNKNOWN_ERROR_TEXT = "unknown error";
constexpr const char* NO_FUNCTION_TEXT = "no function stored for C++ call";
constexpr const char* DEREF_FAILED_TEXT = "SqFunc: can't deref weakptr to object";
constexpr const char* CALL_FAILED_TEXT = "SqFunc<> call failed";
constexpr int LOCALS_LEVELS = 20;
// Larger files are not scripts; refusing them keeps a bad path from
// allocating gigabytes.
constexpr long MAX_SCRIPT_BYTES = 64L * 1024 * 1024;

// True when index names a slot of the current frame.
bool slotExists(HSQUIRRELVM vm, int index) {
  const SQInteger top = sq_gettop(vm);
  return index != 0 && (index > 0 ? index <= top : -index <= top);
}

// A SquirrelError raised inside a native function cannot unwind through the
// machine's frames. The native turns it into a script error and leaves its
// text here; the program call that ran the script throws it again once the
// machine has unwound. One slot suffices: everything runs on one thread and
// a nested call throws its error before the outer one can fail.
bool g_pendingSet = false;
char g_pendingText[SQ_ERROR_TEXT_SIZE];

void setPending(const char* text) {
  formatText(g_pendingText, sizeof g_pendingText, "%s", text);
  g_pendingSet = true;
}

// After a failed sq_call: when the machine failed because of a pending error
// of ours (its last error is still that text), throws it; else clears it.
void throwPending(HSQUIRRELVM vm) {
  if (!g_pendingSet) return;
  g_pendingSet = false;
  sq_getlasterror(vm);
  const SQChar* last = nullptr;
  const bool same = sq_gettype(vm, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, -1, &last)) &&
                    strcmp(last, g_pendingText) == 0;
  sq_pop(vm, 1);
  if (same) throw SquirrelError(g_pendingText);
}

void printFunc(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  logTextV(fmt, args);
  va_end(args);
  fflush(stdout);
}

void compileErrorHandler(HSQUIRRELVM vm, const SQChar* desc, const SQChar* source, SQInteger line,
                         SQInteger column) {
  SQPRINTFUNCTION pf = sq_getprintfunc(vm);
  if (pf) pf(vm, "bin/%s(%d,%d): error: %s\n", source ? source : "", (int)line, (int)column, desc ? desc : "");
}

SQInteger runtimeErrorHandler(HSQUIRRELVM vm) {
  if (sq_getprintfunc(vm) && sq_gettop(vm) >= 1) {
    // The type is checked first: a failed sq_getstring would overwrite the
    // machine's last error, which the caller reads afterwards.
    const SQChar* message = "unknown";
    if (sq_gettop(vm) >= 2 && sq_gettype(vm, 2) == OT_STRING) sq_getstring(vm, 2, &message);
    printCallStack(vm, message);
  }
  return 0;
}

SQInteger stringFunctionStub(HSQUIRRELVM vm) {
  // The free variable sits on top, behind the arguments.
  SQUserPointer pointer = nullptr;
  if (slotExists(vm, -1) && sq_gettype(vm, -1) == OT_USERPOINTER) sq_getuserpointer(vm, -1, &pointer);
  if (!pointer) return sq_throwerror(vm, NO_FUNCTION_TEXT);
  sq_pop(vm, 1);
  try {
    const char* text = getString(vm, 2);
    reinterpret_cast<StringFunction>(pointer)(text, vm);
  } catch (const SquirrelError& e) {
    setPending(e.message());
    return sq_throwerror(vm, e.message());
  }
  return 0;
}

void printLocal(HSQUIRRELVM vm, SQPRINTFUNCTION pf, const char* name) {
  switch (sq_gettype(vm, -1)) {
    case OT_NULL: pf(vm, "[%s] NULL\n", name); break;
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(vm, -1, &i);
      pf(vm, "[%s] %lld\n", name, (long long)i);
      break;
    }
    case OT_FLOAT: {
      SQFloat f = 0;
      sq_getfloat(vm, -1, &f);
      pf(vm, "[%s] %.14g\n", name, (double)f);
      break;
    }
    case OT_BOOL: {
      SQBool b = SQFalse;
      sq_getbool(vm, -1, &b);
      pf(vm, "[%s] %s\n", name, b ? "true" : "false");
      break;
    }
    case OT_USERPOINTER: pf(vm, "[%s] USERPOINTER\n", name); break;
    case OT_STRING: {
      const SQChar* s = "";
      sq_getstring(vm, -1, &s);
      pf(vm, "[%s] \"%s\"\n", name, s);
      break;
    }
    case OT_TABLE: pf(vm, "[%s] TABLE\n", name); break;
    case OT_ARRAY: pf(vm, "[%s] ARRAY\n", name); break;
    case OT_CLOSURE: pf(vm, "[%s] CLOSURE\n", name); break;
    case OT_NATIVECLOSURE: pf(vm, "[%s] NATIVECLOSURE\n", name); break;
    case OT_GENERATOR: pf(vm, "[%s] GENERATOR\n", name); break;
    case OT_USERDATA: pf(vm, "[%s] USERDATA\n", name); break;
    case OT_THREAD: pf(vm, "[%s] THREAD\n", name); break;
    case OT_CLASS: pf(vm, "[%s] CLASS\n", name); break;
    case OT_INSTANCE: pf(vm, "[%s] INSTANCE\n", name); break;
    case OT_WEAKREF: pf(vm, "[%s] WEAKREF\n", name); break;
    default:
      logLine("local '%s' has the unknown type 0x%08X", name, (unsigned)sq_gettype(vm, -1));
      ASSERT(!"unknown type of a script local");
  }
}

// Pushes obj[key] for an integer key; false (nothing pushed, container
// popped) when there is no such element.
bool pushElement(HSQUIRRELVM vm, HSQOBJECT container, int index) {
  sq_pushobject(vm, container);
  sq_pushinteger(vm, index);
  if (SQ_FAILED(sq_get(vm, -2))) {
    sq_pop(vm, 1);
    return false;
  }
  return true;
}

HSQOBJECT holdTop(HSQUIRRELVM vm) {
  HSQOBJECT obj;
  sq_resetobject(&obj);
  sq_getstackobj(vm, -1, &obj);
  sq_addref(vm, &obj);
  return obj;
}

}  // namespace

SquirrelError::SquirrelError(const char* message) {
  text[0] = 0;
  formatText(text, sizeof text, "%s", message ? message : "");
}

SquirrelError::SquirrelError(HSQUIRRELVM vm) {
  copyText(text, sizeof text, UNKNOWN_ERROR_TEXT);
  sq_getlasterror(vm);
  const SQChar* s = nullptr;
  if (sq_gettype(vm, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, -1, &s)) && s)
    formatText(text, sizeof text, "%s", s);
  sq_pop(vm, 1);
}

HSQUIRRELVM createVM(int initialStackSize) {
  HSQUIRRELVM vm = sq_open(initialStackSize);
  if (!vm) return nullptr;
  sq_setprintfunc(vm, printFunc, printFunc);
  sq_setcompilererrorhandler(vm, compileErrorHandler);
  sq_newclosure(vm, runtimeErrorHandler, 0);
  sq_seterrorhandler(vm);
  return vm;
}

void destroyVM(HSQUIRRELVM vm) {
  if (!vm) return;
  sq_collectgarbage(vm);
  sq_close(vm);
}

bool runFile(HSQUIRRELVM vm, const char* path) {
  char* buffer = nullptr;
  long size = 0;
  if (!platform_read_regular_file(path, MAX_SCRIPT_BYTES, &buffer, &size)) return false;
  const bool compiled = SQ_SUCCEEDED(sq_compilebuffer(vm, buffer, size, path, SQTrue));
  free(buffer);
  if (!compiled) return false;
  sq_pushroottable(vm);
  const bool ran = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
  sq_pop(vm, 1);  // the closure
  if (ran)
    g_pendingSet = false;  // the script caught it
  else
    throwPending(vm);
  return ran;
}

void printCallStack(HSQUIRRELVM vm, const char* message) {
  SQPRINTFUNCTION pf = sq_getprintfunc(vm);
  if (!pf) return;
  pf(vm, "\nCALLSTACK\n");
  SQStackInfos si;
  const SQInteger depth = sqstd_callstackdepth(vm);
  for (SQInteger level = 1; level < depth; level++) {
    // A runaway recursion would otherwise write millions of lines into the log.
    if (!sqstd_callstacklevelshown(level, depth)) {
      if (level == SQSTD_CALLSTACK_EDGE)
        pf(vm, "... %lld levels not shown ...\n", (long long)(depth - 2 * SQSTD_CALLSTACK_EDGE));
      continue;
    }
    sq_stackinfos(vm, level, &si);
    const char* fn = si.funcname ? si.funcname : "unknown";
    const char* src = si.source ? si.source : "unknown";
    if (level == 1)
      pf(vm, "bin/%s(%d): ERROR: %s (in %s())\n", src, (int)si.line, message, fn);
    else
      pf(vm, "bin/%s(%d): function %s() (CALLSTACK)\n", src, (int)si.line, fn);
  }
  pf(vm, "\nLOCALS\n");
  for (int level = 0; level < LOCALS_LEVELS; level++) {
    for (SQUnsignedInteger seq = 0;; seq++) {
      const SQChar* name = sq_getlocal(vm, (SQUnsignedInteger)level, seq);
      if (!name) break;
      printLocal(vm, pf, name);
      sq_pop(vm, 1);
    }
  }
}

const char* getString(HSQUIRRELVM vm, int index) {
  const SQChar* s = nullptr;
  if (!slotExists(vm, index) || sq_gettype(vm, index) != OT_STRING || SQ_FAILED(sq_getstring(vm, index, &s)))
    throw SquirrelError(TYPE_ERROR_TEXT);
  return s;
}

void* getUserPointer(HSQUIRRELVM vm, int index) {
  SQUserPointer p = nullptr;
  if (!slotExists(vm, index) || sq_gettype(vm, index) != OT_USERPOINTER || SQ_FAILED(sq_getuserpointer(vm, index, &p)))
    throw SquirrelError(TYPE_ERROR_TEXT);
  return p;
}

float getFloat(HSQUIRRELVM vm, int index) {
  SQFloat f = 0;
  if (!slotExists(vm, index)) throw SquirrelError(TYPE_ERROR_TEXT);
  const SQObjectType t = sq_gettype(vm, index);
  if ((t != OT_FLOAT && t != OT_INTEGER) || SQ_FAILED(sq_getfloat(vm, index, &f)))
    throw SquirrelError(TYPE_ERROR_TEXT);
  return f;
}

void setReg(HSQUIRRELVM vm, const char* name, void* pointer) {
  sq_pushregistrytable(vm);
  sq_pushstring(vm, name, -1);
  sq_pushuserpointer(vm, pointer);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
}

void* getReg(HSQUIRRELVM vm, const char* name) {
  sq_pushregistrytable(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_FAILED(sq_get(vm, -2))) {
    sq_pop(vm, 1);
    logLine("getReg '%s' failed", name);
    throw SquirrelError(vm);
  }
  if (sq_gettype(vm, -1) != OT_USERPOINTER) {
    sq_pop(vm, 2);
    throw SquirrelError(TYPE_ERROR_TEXT);
  }
  SQUserPointer p = nullptr;
  sq_getuserpointer(vm, -1, &p);
  sq_pop(vm, 2);
  return p;
}

void registerStringFunction(HSQUIRRELVM vm, const char* name, StringFunction fn) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_pushuserpointer(vm, reinterpret_cast<SQUserPointer>(fn));
  sq_newclosure(vm, stringFunctionStub, 1);
  sq_setnativeclosurename(vm, -1, name);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
}

void releaseObject(HSQUIRRELVM vm, HSQOBJECT* obj) {
  if (vm && !sq_isnull(*obj)) sq_release(vm, obj);
  sq_resetobject(obj);
}

HSQOBJECT rootTable(HSQUIRRELVM vm) {
  HSQOBJECT root;
  sq_resetobject(&root);
  sq_pushroottable(vm);
  sq_getstackobj(vm, -1, &root);
  sq_pop(vm, 1);
  return root;
}

SqFunc::SqFunc() : vm(nullptr), name{} {
  sq_resetobject(&env);
  sq_resetobject(&func);
}

void SqFunc::bind(HSQUIRRELVM machine, HSQOBJECT environment, const char* functionName) {
  reset();
  vm = machine;
  formatText(name, sizeof name, "%s", functionName);
  // The environment is held weakly: a handle must not keep its object alive.
  sq_pushobject(vm, environment);
  if (sq_isweakref(environment)) {
    env = environment;
    sq_addref(vm, &env);
  } else {
    // Held before the pop: the stack holds the only reference to a new weakref.
    sq_weakref(vm, -1);
    env = holdTop(vm);
    sq_pop(vm, 1);
  }
  // The name is looked up in the object itself, not in a weak reference to it.
  if (sq_isweakref(environment)) {
    if (SQ_FAILED(sq_getweakrefval(vm, -1))) {
      sq_pop(vm, 1);
      return;
    }
    sq_remove(vm, -2);
  }
  sq_pushstring(vm, functionName, -1);
  if (SQ_SUCCEEDED(sq_get(vm, -2))) {
    func = holdTop(vm);
    sq_pop(vm, 1);
  }
  sq_pop(vm, 1);
}

bool SqFunc::isEmpty() const {
  if (!vm || sq_isnull(func) || sq_isnull(env)) return true;
  sq_pushobject(vm, env);
  if (SQ_FAILED(sq_getweakrefval(vm, -1))) {
    sq_pop(vm, 1);
    return true;
  }
  const bool gone = sq_gettype(vm, -1) == OT_NULL;
  sq_pop(vm, 2);
  return gone;
}

HSQOBJECT SqFunc::call(float x) {
  if (!vm || sq_isnull(func)) throw SquirrelError(CALL_FAILED_TEXT);
  // A value that cannot be called fails inside the machine before any frame
  // exists, so nothing else would say what was wrong.
  const SQObjectType type = sq_type(func);
  if (type != OT_CLOSURE && type != OT_NATIVECLOSURE && type != OT_CLASS && type != OT_INSTANCE &&
      type != OT_TABLE && type != OT_USERDATA) {
    char text[SQ_ERROR_TEXT_SIZE];
    formatText(text, sizeof text, "%s: '%s' is not a function", CALL_FAILED_TEXT, name);
    throw SquirrelError(text);
  }
  sq_pushobject(vm, func);
  sq_pushobject(vm, env);
  if (SQ_FAILED(sq_getweakrefval(vm, -1))) {
    sq_pop(vm, 2);
    throw SquirrelError(DEREF_FAILED_TEXT);
  }
  if (sq_gettype(vm, -1) == OT_NULL) {
    sq_pop(vm, 3);
    throw SquirrelError(DEREF_FAILED_TEXT);
  }
  sq_remove(vm, -2);  // the weak reference; the object itself is `this`
  sq_pushfloat(vm, x);
  if (SQ_FAILED(sq_call(vm, 2, SQTrue, SQTrue))) {
    sq_pop(vm, 1);  // the function
    throwPending(vm);
    const SquirrelError cause(vm);
    char text[SQ_ERROR_TEXT_SIZE];
    formatText(text, sizeof text, "%s: %s", CALL_FAILED_TEXT, cause.message());
    throw SquirrelError(text);
  }
  g_pendingSet = false;  // the script caught it
  HSQOBJECT result = holdTop(vm);
  sq_pop(vm, 2);  // the result and the function
  return result;
}

void SqFunc::reset() {
  releaseObject(vm, &env);
  releaseObject(vm, &func);
}

HSQOBJECT element(HSQUIRRELVM vm, HSQOBJECT container, int index) {
  if (!pushElement(vm, container, index)) throw SquirrelError(vm);
  HSQOBJECT obj = holdTop(vm);
  sq_pop(vm, 2);
  return obj;
}

float number(HSQUIRRELVM vm, HSQOBJECT container, int index) {
  if (!pushElement(vm, container, index)) throw SquirrelError(vm);
  const SQObjectType t = sq_gettype(vm, -1);
  SQFloat f = 0;
  if ((t != OT_FLOAT && t != OT_INTEGER) || SQ_FAILED(sq_getfloat(vm, -1, &f))) {
    sq_pop(vm, 2);
    throw SquirrelError(TYPE_ERROR_TEXT);
  }
  sq_pop(vm, 2);
  return f;
}

}  // namespace sqbind
