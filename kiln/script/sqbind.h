// The program's thin binding to the script language: machines with our own
// print and error handlers, running script files, the one exception type for
// script failures, typed reads of stack slots, pointers in the machine's
// registry, native functions taking one string, and handles on script
// functions. Everything runs on the main thread.
#pragma once
#include <squirrel.h>

namespace sqbind {

constexpr int SQ_ERROR_TEXT_SIZE = 1024;

// Every script failure that reaches program code. The text is copied, so an
// error outlives the machine that raised it.
class SquirrelError {
 public:
  // A fixed text of the binding.
  explicit SquirrelError(const char* text);
  // The machine's last error; "unknown error" when that is not a string.
  explicit SquirrelError(HSQUIRRELVM vm);
  const char* message() const { return text; }

 private:
  char text[SQ_ERROR_TEXT_SIZE];
};

// The message of every failed typed read.
inline constexpr const char* TYPE_ERROR_TEXT = "sq_get*() failed (type error)";

// Opens a machine with the program's print, compile-error and runtime-error
// handlers; null when the machine cannot be opened.
HSQUIRRELVM createVM(int initialStackSize);
// Collects garbage once and closes the machine; null does nothing.
void destroyVM(HSQUIRRELVM vm);

// Compiles and runs a script file with the root table as `this`. False when
// the file cannot be read (nothing printed) or when compiling or running it
// fails (the handlers print why). Throws SquirrelError raised by a native
// function of ours inside the script (see registerStringFunction).
bool runFile(HSQUIRRELVM vm, const char* path);

// Prints the call stack and the locals of the running calls (what the
// runtime-error handler prints) through the machine's print function.
void printCallStack(HSQUIRRELVM vm, const char* message);

// Typed reads of a stack slot; SquirrelError(TYPE_ERROR_TEXT) for another
// kind. A float read accepts an integer.
const char* getString(HSQUIRRELVM vm, int index);
void* getUserPointer(HSQUIRRELVM vm, int index);
float getFloat(HSQUIRRELVM vm, int index);

// Named pointers in the machine's registry table (invisible to scripts).
void setReg(HSQUIRRELVM vm, const char* name, void* pointer);
// Logs "getReg '%s' failed" and throws the machine's last error for a missing
// name; throws the type error for a value that is not a pointer.
void* getReg(HSQUIRRELVM vm, const char* name);

// A program function that scripts call with one string argument.
using StringFunction = void (*)(const char* text, HSQUIRRELVM vm);
// Creates the root-table slot `name` calling fn. When the script passes
// something other than a string, or fn throws SquirrelError, the script call
// fails with that message, and the program call that ran the script
// (runFile, SqFunc::call) throws the same SquirrelError once the machine has
// unwound.
void registerStringFunction(HSQUIRRELVM vm, const char* name, StringFunction fn);

// Gives back a handle held by the binding (SqFunc::call, element) and resets it.
void releaseObject(HSQUIRRELVM vm, HSQOBJECT* obj);

// A handle on a script function and the object that is `this` in its calls.
// The environment is held weakly: once it is gone the handle is empty.
// Handles must be reset before their machine is destroyed.
class SqFunc {
 public:
  SqFunc();
  SqFunc(const SqFunc&) = delete;
  SqFunc& operator=(const SqFunc&) = delete;

  // Looks up name in env. A missing name leaves the handle empty, silently.
  void bind(HSQUIRRELVM vm, HSQOBJECT env, const char* name);
  bool isEmpty() const;
  // Calls the function with one float; returns the held result (give it back
  // with releaseObject). Throws "SqFunc: can't deref weakptr to object" when
  // the environment is gone and "SqFunc<> call failed: " with the cause when
  // the call fails (the bound value is not a function, or the machine's
  // error, such as "stack overflow" or "out of memory").
  HSQOBJECT call(float x);
  void reset();

 private:
  HSQUIRRELVM vm;
  HSQOBJECT env;   // a weak reference (or a value that needs none)
  HSQOBJECT func;  // the closure
  char name[64];   // as bound, for messages
};

// container[index] as a held handle (give it back with releaseObject);
// SquirrelError with the machine's last error when there is no such element.
HSQOBJECT element(HSQUIRRELVM vm, HSQOBJECT container, int index);
// container[index] as a number (integers convert); the type error otherwise.
float number(HSQUIRRELVM vm, HSQOBJECT container, int index);

// The root table as an object (for SqFunc::bind).
HSQOBJECT rootTable(HSQUIRRELVM vm);

}  // namespace sqbind
