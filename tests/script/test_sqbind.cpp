// The script binding against real script files: handler output formats,
// running files, errors, typed reads, registry pointers, native string
// functions and function handles.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "script/sqbind.h"
#include "scriptTestUtil.h"

using sqbind::SqFunc;
using sqbind::SquirrelError;

namespace {

class SqBind : public testing::Test {
 protected:
  TempFolder tmp;
  HSQUIRRELVM vm = nullptr;

  void SetUp() override {
    vm = sqbind::createVM(1024);
    ASSERT_NE(vm, nullptr);
  }
  void TearDown() override { sqbind::destroyVM(vm); }

  std::string write(const std::string& name, const std::string& text) { return tmp.write(name, text); }
  bool run(const std::string& name, const std::string& text) {
    return sqbind::runFile(vm, write(name, text).c_str());
  }
  // The message of the SquirrelError that fn throws, or "<no error>".
  template <class Fn>
  static std::string errorOf(Fn fn) {
    try {
      fn();
    } catch (const SquirrelError& e) {
      return e.message();
    }
    return "<no error>";
  }
};

TEST_F(SqBind, CompileErrorPrintsOneLineWithSourceLineAndColumn) {
  const std::string path = write("broken.nut", "local a = 1\nlocal b = 2\nb =;\n");
  StdoutCapture out;
  bool ok = true;
  EXPECT_NO_THROW(ok = sqbind::runFile(vm, path.c_str()));
  EXPECT_FALSE(ok);
  EXPECT_EQ(out.take(), "bin/" + path + "(3,5): error: expression expected\n");
  EXPECT_EQ(sq_gettop(vm), 0);
}

TEST_F(SqBind, RunFileRunsInTheRootTable) {
  StdoutCapture out;
  EXPECT_TRUE(run("ok.nut", "value <- 6 * 7\nprint(\"hello\")\n"));
  EXPECT_EQ(out.take(), "hello");
  EXPECT_EQ(rootInt(vm, "value"), 42);
  EXPECT_EQ(sq_gettop(vm), 0);
}

TEST_F(SqBind, RunFileFailsQuietlyForFilesThatCannotBeRead) {
  const std::string empty = write("empty.nut", "");
  StdoutCapture out;
  EXPECT_FALSE(sqbind::runFile(vm, tmp.path("missing.nut").c_str()));
  EXPECT_FALSE(sqbind::runFile(vm, tmp.dir.string().c_str()));  // a folder
#ifdef _WIN32
  EXPECT_FALSE(sqbind::runFile(vm, "NUL"));  // a device, not a file
#else
  // A named pipe with no writer: opening it for reading would wait forever.
  const std::string pipe = tmp.path("pipe.nut");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(sqbind::runFile(vm, pipe.c_str()));
#endif
  EXPECT_TRUE(sqbind::runFile(vm, empty.c_str()));
  EXPECT_EQ(out.take(), "");
  EXPECT_EQ(sq_gettop(vm), 0);
}

// A runtime error inside a function called through a handle prints the call
// stack with the faulting line, the outer levels, then every local of every
// level by type, and the call throws.
TEST_F(SqBind, RuntimeErrorThroughSqFuncPrintsCallStackAndLocals) {
  const std::string path = write("stack.nut",
                                 "function inner(x) {\n"               // 1
                                 "  local flag = true\n"               // 2
                                 "  local off = false\n"               // 3
                                 "  local s = \"text\"\n"              // 4
                                 "  local n = 7\n"                     // 5
                                 "  local t = {}\n"                    // 6
                                 "  local a = [1]\n"                   // 7
                                 "  local nothing = null\n"            // 8
                                 "  return x + missing_name\n"         // 9
                                 "}\n"                                 // 10
                                 "function get_sky_colors(angle) {\n"  // 11
                                 "  local outer = 1.5\n"               // 12
                                 "  return inner(angle) + 1\n"         // 13
                                 "}\n");
  ASSERT_TRUE(sqbind::runFile(vm, path.c_str()));
  SqFunc fn;
  fn.bind(vm, sqbind::rootTable(vm), "get_sky_colors");
  ASSERT_FALSE(fn.isEmpty());

  StdoutCapture out;
  EXPECT_EQ(errorOf([&] { fn.call(2.5f); }), "SqFunc<> call failed: the index 'missing_name' does not exist");
  const std::string bin = "bin/" + path;
  EXPECT_EQ(out.take(),
            "\nCALLSTACK\n" +
                bin + "(9): ERROR: the index 'missing_name' does not exist (in inner())\n" +
                bin + "(13): function get_sky_colors() (CALLSTACK)\n"
                "\nLOCALS\n"
                "[nothing] NULL\n"
                "[a] ARRAY\n"
                "[t] TABLE\n"
                "[n] 7\n"
                "[s] \"text\"\n"
                "[off] false\n"
                "[flag] true\n"
                "[x] 2.5\n"
                "[this] TABLE\n"
                "[outer] 1.5\n"
                "[angle] 2.5\n"
                "[this] TABLE\n");
  EXPECT_EQ(sq_gettop(vm), 0);
  fn.reset();
}

TEST_F(SqBind, LocalsOfOtherKindsPrintTheirTypeWord) {
  const std::string path = write("kinds.nut",
                                 "class C {}\n"
                                 "function gen() { yield 1 }\n"
                                 "function f(x) {\n"
                                 "  local cls = C\n"
                                 "  local inst = C()\n"
                                 "  local clo = gen\n"
                                 "  local nat = print\n"
                                 "  local g = gen()\n"
                                 "  local w = cls.weakref()\n"
                                 "  throw \"stop\"\n"
                                 "}\n");
  ASSERT_TRUE(sqbind::runFile(vm, path.c_str()));
  SqFunc fn;
  fn.bind(vm, sqbind::rootTable(vm), "f");
  StdoutCapture out;
  EXPECT_EQ(errorOf([&] { fn.call(1); }), "SqFunc<> call failed: stop");
  const std::string text = out.take();
  EXPECT_NE(text.find("ERROR: stop (in f())"), std::string::npos) << text;
  EXPECT_NE(text.find("\nLOCALS\n[w] WEAKREF\n[g] GENERATOR\n[nat] NATIVECLOSURE\n[clo] CLOSURE\n"
                      "[inst] INSTANCE\n[cls] CLASS\n[x] 1\n[this] TABLE\n"),
            std::string::npos)
      << text;
  fn.reset();
}

// The runtime-error handler names non-string errors "unknown"; an error built
// from the machine carries the text of a string error and "unknown error"
// for anything else.
TEST_F(SqBind, ErrorsFromTheMachineCarryStringsOnly) {
  struct Case {
    const char* script;
    const char* printed;
    const char* message;
  };
  const Case cases[] = {
      {"throw \"boom\"", "boom", "boom"},
      {"throw {a = 1}", "unknown", "unknown error"},
      {"throw 42", "unknown", "unknown error"},
      {"throw null", "unknown", "unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string path = write("throw.nut", c.script);
    StdoutCapture out;
    EXPECT_FALSE(sqbind::runFile(vm, path.c_str()));
    const std::string text = out.take();
    EXPECT_NE(text.find("bin/" + path + "(1): ERROR: " + c.printed + " (in main())\n"), std::string::npos)
        << text;
    EXPECT_STREQ(SquirrelError(vm).message(), c.message);
    EXPECT_EQ(sq_gettop(vm), 0);
  }
}

// A failed call says why, including the failures that leave no call stack
// to print (a value that is not a function, a stack overflow) and the
// machine's memory limit, which a script allocating without bound reaches.
TEST_F(SqBind, SqFuncFailuresSayWhatFailed) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"f <- 5\n", "SqFunc<> call failed: 'f' is not a function"},
      {"f <- \"text\"\n", "SqFunc<> call failed: 'f' is not a function"},
      {"function f(x) { return f(x) + 1 }\n", "SqFunc<> call failed: stack overflow"},
      {"function f(x) { local a = []; while (true) a.append(\"item \" + a.len()) }\n",
       "SqFunc<> call failed: out of memory"},
      {"function f(x) { local t = {}; for (local i = 0; ; i++) t[i] <- [i] }\n", "SqFunc<> call failed: out of memory"},
      {"function f(x) { local s = \"x\"; while (true) s += s }\n", "SqFunc<> call failed: out of memory"},
      // Out of memory inside a native function (array) and inside one that
      // calls back into the script (sort with a comparison function).
      {"function f(x) { local h = []; while (true) h.append(array(100000, x)) }\n", "SqFunc<> call failed: out of memory"},
      {"function f(x) { local h = []; local a = [3, 1, 2]; a.sort(function(p, q) { h.append(array(100000, p)); return p <=> q }); while (true) a.sort(function(p, q) { h.append(array(100000, p)); return p <=> q }) }\n",
       "SqFunc<> call failed: out of memory"},
      {"function f(x) { return array(1 << 40) }\n", "SqFunc<> call failed: array too big"},
      {"function f(x) { return array(-1) }\n", "SqFunc<> call failed: negative size"},
  };
  sq_setmemorylimit(vm, 8 << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ASSERT_TRUE(run("f.nut", c.script));
    SqFunc fn;
    fn.bind(vm, sqbind::rootTable(vm), "f");
    StdoutCapture out;
    EXPECT_EQ(errorOf([&] { fn.call(1); }), c.message);
    EXPECT_EQ(sq_gettop(vm), 0);
    fn.reset();
  }
  // After running out, the memory went back with the frames: the machine works on.
  sq_collectgarbage(vm);
  EXPECT_LT(sq_getmemoryused(vm), 1 << 20);
  ASSERT_TRUE(run("g.nut", "function g(x) { local a = []; for (local i = 0; i < 1000; i++) a.append(i); return a.len() }\n"));
  SqFunc g;
  g.bind(vm, sqbind::rootTable(vm), "g");
  HSQOBJECT result = g.call(0);
  EXPECT_EQ(sq_objtointeger(&result), 1000);
  sqbind::releaseObject(vm, &result);
  g.reset();
}

TEST_F(SqBind, SqFuncBindsCallsAndResets) {
  ASSERT_TRUE(run("f.nut", "function twice(x) { return x * 2 }\n"));
  SqFunc fn;
  EXPECT_TRUE(fn.isEmpty());  // as created

  StdoutCapture out;
  EXPECT_NO_THROW(fn.bind(vm, sqbind::rootTable(vm), "no_such_function"));
  EXPECT_TRUE(fn.isEmpty());
  EXPECT_EQ(out.take(), "");
  EXPECT_EQ(sq_gettop(vm), 0);

  fn.bind(vm, sqbind::rootTable(vm), "twice");
  ASSERT_FALSE(fn.isEmpty());
  HSQOBJECT result = fn.call(3.5f);
  ASSERT_TRUE(sq_isfloat(result));
  EXPECT_FLOAT_EQ(sq_objtofloat(&result), 7.0f);
  sqbind::releaseObject(vm, &result);
  EXPECT_TRUE(sq_isnull(result));
  EXPECT_EQ(sq_gettop(vm), 0);

  fn.reset();
  EXPECT_TRUE(fn.isEmpty());
}

// The handle must not keep its environment alive: once the script drops the
// object, the handle is empty and a call reports the lost environment.
TEST_F(SqBind, SqFuncHoldsItsEnvironmentWeakly) {
  ASSERT_TRUE(run("holder.nut", "holder <- { scale = 3, function f(x) { return x * scale } }\n"));
  sq_pushroottable(vm);
  sq_pushstring(vm, "holder", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm, -2)));
  HSQOBJECT holder;
  sq_getstackobj(vm, -1, &holder);
  SqFunc fn;
  fn.bind(vm, holder, "f");
  sq_pop(vm, 2);
  ASSERT_FALSE(fn.isEmpty());
  HSQOBJECT result = fn.call(2);  // `this` is the environment
  EXPECT_FLOAT_EQ(sq_objtofloat(&result), 6.0f);
  sqbind::releaseObject(vm, &result);

  ASSERT_TRUE(run("drop.nut", "delete holder\n"));
  EXPECT_TRUE(fn.isEmpty());
  EXPECT_EQ(errorOf([&] { fn.call(1); }), "SqFunc: can't deref weakptr to object");
  EXPECT_EQ(sq_gettop(vm), 0);
  fn.reset();
}

std::vector<std::string> g_received;
void collect(const char* text, HSQUIRRELVM) { g_received.push_back(text); }
void refuse(const char*, HSQUIRRELVM) { throw SquirrelError("refused by the program"); }

// A native string function gets its one string; anything else fails the
// script with the type error, which reaches the program call that ran it.
TEST_F(SqBind, NativeStringFunctions) {
  sqbind::registerStringFunction(vm, "take", collect);
  sqbind::registerStringFunction(vm, "refuse", refuse);
  sqbind::registerStringFunction(vm, "none", nullptr);
  EXPECT_EQ(sq_gettop(vm), 0);

  g_received.clear();
  EXPECT_TRUE(run("take.nut", "take(\"abc\")\ntake(\"d\" + \"e\")\n"));
  EXPECT_EQ(g_received, (std::vector<std::string>{"abc", "de"}));

  struct Case {
    const char* script;
    const char* error;
  };
  const Case thrown[] = {
      {"take(5)", sqbind::TYPE_ERROR_TEXT},
      {"take()", sqbind::TYPE_ERROR_TEXT},
      {"function f() { take(null) }\nf()", sqbind::TYPE_ERROR_TEXT},
      {"refuse(\"x\")", "refused by the program"},
  };
  for (const Case& c : thrown) {
    SCOPED_TRACE(c.script);
    g_received.clear();
    StdoutCapture out;
    EXPECT_EQ(errorOf([&] { run("bad.nut", c.script); }), c.error);
    out.take();
    EXPECT_TRUE(g_received.empty());
    EXPECT_EQ(sq_gettop(vm), 0);
  }

  // Through a function handle as well.
  ASSERT_TRUE(run("g.nut", "function g(x) { take(x) }\n"));
  SqFunc fn;
  fn.bind(vm, sqbind::rootTable(vm), "g");
  {
    StdoutCapture out;
    EXPECT_EQ(errorOf([&] { fn.call(1.0f); }), sqbind::TYPE_ERROR_TEXT);
  }
  fn.reset();

  // A script that catches the error goes on, and the error does not reach
  // the program later.
  {
    StdoutCapture out;
    EXPECT_TRUE(run("caught.nut", "try { take(5) } catch (e) { caught <- e }\n"));
    EXPECT_EQ(rootString(vm, "caught"), sqbind::TYPE_ERROR_TEXT);
    // Even a later script error with the same text stays a script error.
    bool ok = true;
    EXPECT_EQ(errorOf([&] { ok = run("other.nut", std::string("throw \"") + sqbind::TYPE_ERROR_TEXT + "\""); }),
              "<no error>");
    EXPECT_FALSE(ok);
  }

  // No program function stored: a script error, reported like any other.
  StdoutCapture out;
  bool ok = true;
  EXPECT_NO_THROW(ok = run("none.nut", "none(\"x\")"));
  EXPECT_FALSE(ok);
  EXPECT_NE(out.take().find("ERROR: no function stored for C++ call (in main())"), std::string::npos);
  EXPECT_EQ(sq_gettop(vm), 0);
}

TEST_F(SqBind, RegistryPointers) {
  int a = 0, b = 0;
  sqbind::setReg(vm, "first", &a);
  sqbind::setReg(vm, "second", &b);
  sqbind::setReg(vm, "second", &a);  // replaced
  EXPECT_EQ(sqbind::getReg(vm, "first"), &a);
  EXPECT_EQ(sqbind::getReg(vm, "second"), &a);
  EXPECT_EQ(sq_gettop(vm), 0);

  // Invisible to scripts.
  EXPECT_TRUE(run("look.nut", "seen <- (\"first\" in getroottable())\n"));
  sq_pushroottable(vm);
  sq_pushstring(vm, "seen", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm, -2)));
  EXPECT_EQ(sq_gettype(vm, -1), OT_BOOL);
  SQBool seen = SQTrue;
  sq_getbool(vm, -1, &seen);
  EXPECT_FALSE(seen);
  sq_pop(vm, 2);

  StdoutCapture out;
  const std::string missing = errorOf([&] { sqbind::getReg(vm, "nothing"); });
  EXPECT_EQ(out.take(), "getReg 'nothing' failed\n");
  EXPECT_NE(missing, "<no error>");
  EXPECT_NE(missing.find("nothing"), std::string::npos) << missing;  // the machine's lookup error

  sq_pushregistrytable(vm);
  sq_pushstring(vm, "number", -1);
  sq_pushinteger(vm, 5);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
  EXPECT_EQ(errorOf([&] { sqbind::getReg(vm, "number"); }), sqbind::TYPE_ERROR_TEXT);
  EXPECT_EQ(sq_gettop(vm), 0);
}

TEST_F(SqBind, TypedReadsOfStackSlots) {
  sq_pushstring(vm, "txt", -1);  // 1
  sq_pushinteger(vm, 4);         // 2
  sq_pushfloat(vm, 1.25f);       // 3
  int marker = 0;
  sq_pushuserpointer(vm, &marker);  // 4
  sq_pushnull(vm);                  // 5

  EXPECT_STREQ(sqbind::getString(vm, 1), "txt");
  EXPECT_FLOAT_EQ(sqbind::getFloat(vm, 2), 4.0f);
  EXPECT_FLOAT_EQ(sqbind::getFloat(vm, 3), 1.25f);
  EXPECT_EQ(sqbind::getUserPointer(vm, 4), &marker);

  const std::string type = sqbind::TYPE_ERROR_TEXT;
  EXPECT_EQ(errorOf([&] { sqbind::getString(vm, 2); }), type);
  EXPECT_EQ(errorOf([&] { sqbind::getFloat(vm, 1); }), type);
  EXPECT_EQ(errorOf([&] { sqbind::getFloat(vm, 5); }), type);
  EXPECT_EQ(errorOf([&] { sqbind::getUserPointer(vm, 2); }), type);
  sq_pop(vm, 5);
}

// Reading a returned container: elements by index and their numbers.
TEST_F(SqBind, ElementsAndNumbersOfAResult) {
  ASSERT_TRUE(run("r.nut", "function get(x) { return [[1, 2.5, \"x\"], 3, {}] }\n"));
  SqFunc fn;
  fn.bind(vm, sqbind::rootTable(vm), "get");
  HSQOBJECT result = fn.call(0);
  ASSERT_TRUE(sq_isarray(result));

  HSQOBJECT first = sqbind::element(vm, result, 0);
  EXPECT_TRUE(sq_isarray(first));
  EXPECT_FLOAT_EQ(sqbind::number(vm, first, 0), 1.0f);  // integers convert
  EXPECT_FLOAT_EQ(sqbind::number(vm, first, 1), 2.5f);
  EXPECT_EQ(errorOf([&] { sqbind::number(vm, first, 2); }), sqbind::TYPE_ERROR_TEXT);
  EXPECT_FLOAT_EQ(sqbind::number(vm, result, 1), 3.0f);
  EXPECT_EQ(errorOf([&] { sqbind::number(vm, result, 2); }), sqbind::TYPE_ERROR_TEXT);

  // Missing elements carry the machine's lookup error.
  const std::string missing = errorOf([&] { sqbind::element(vm, result, 3); });
  EXPECT_NE(missing, "<no error>");
  EXPECT_NE(missing, "unknown error");
  EXPECT_NE(errorOf([&] { sqbind::number(vm, first, 7); }), "<no error>");
  EXPECT_EQ(sq_gettop(vm), 0);

  // The element handle keeps its array alive after the result is given back.
  sqbind::releaseObject(vm, &result);
  EXPECT_FLOAT_EQ(sqbind::number(vm, first, 1), 2.5f);
  sqbind::releaseObject(vm, &first);
  fn.reset();
  EXPECT_EQ(sq_gettop(vm), 0);
}

// Destroying a machine collects what only cycles keep alive before it
// closes, so release hooks of native data run; destroying none does nothing.
int g_released = 0;
SQInteger countRelease(SQUserPointer, SQInteger) {
  g_released++;
  return 0;
}

TEST(SqBindLifetime, DestroyingAMachineReleasesEverythingAndNoMachineNothing) {
  HSQUIRRELVM vm = sqbind::createVM(1024);
  ASSERT_NE(vm, nullptr);
  // t = {data = <userdata>}; t.self = t: a cycle holding the userdata.
  sq_newtable(vm);
  sq_pushstring(vm, "data", -1);
  sq_newuserdata(vm, 8);
  sq_setreleasehook(vm, -1, countRelease);
  sq_newslot(vm, -3, SQFalse);
  sq_pushstring(vm, "self", -1);
  sq_push(vm, -2);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
  g_released = 0;
  StdoutCapture out;
  sqbind::destroyVM(vm);
  EXPECT_EQ(g_released, 1);
  sqbind::destroyVM(nullptr);
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(out.take(), "");
}

}  // namespace
