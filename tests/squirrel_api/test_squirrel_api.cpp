// C API behaviour of our Squirrel implementation: stack effects, handlers, debug info, references.
#include "squirrel.h"
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both buffers are cleared in SetUp, so each test sees only its own output. Several natives below
// also append to g_out directly, so their output mixes with print output in order.
std::string g_out, g_err;

// Formats into a 4096-byte buffer, and vsnprintf cuts longer text short. A "|" after each call
// keeps separate prints apart, so print(1); print(2.5) leaves "1|2.5|".
void printFn(HSQUIRRELVM, const SQChar *fmt, ...) {
	char buf[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	g_out += buf;
	g_out += "|";
}
// Appends with no separator, unlike printFn, so error("e"); error(7) leaves "e7".
void errorFn(HSQUIRRELVM, const SQChar *fmt, ...) {
	char buf[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	g_err += buf;
}

// Keeps only the most recent compile error, because each report overwrites the fields. calls
// counts reports, which lets a test assert that the handler was never invoked.
struct CompileErr {
	std::string desc, source;
	SQInteger line = 0, column = 0;
	int calls = 0;
};
CompileErr g_cerr;
// Copies the strings at once into std::string members, so the tests never hold the VM's pointers.
void compileErrFn(HSQUIRRELVM, const SQChar *desc, const SQChar *source, SQInteger line, SQInteger column) {
	g_cerr.desc = desc;
	g_cerr.source = source;
	g_cerr.line = line;
	g_cerr.column = column;
	g_cerr.calls++;
}

// What the runtime error handler saw.
struct HandlerCall {
	// The stack size seen on entry; the tests expect 2, the this object at index 1 and the thrown
	// object at index 2.
	SQInteger top = 0;
	SQObjectType thisType = OT_NULL, errType = OT_NULL;
	bool thisIsRoot = false;
	std::string err;
	SQInteger errInt = 0;
	// One entry per call level, from level 0 upward. funcnames stores "(null)" where a frame has
	// no name, as for an anonymous function.
	std::vector<SQStackInfos> levels;
	std::vector<std::string> funcnames;
	// Local names of the frame at level 1, in the order sq_getlocal hands them out for seq 0, 1, 2
	// and so on.
	std::vector<std::string> level1Locals;
};
// One record per handler invocation, so a test learns how many times the handler ran from size().
std::vector<HandlerCall> g_handler;

// Takes a snapshot of what the handler sees and returns 0. It restores every value it pushes, so
// the stack still holds only this and the error while it reads index 2.
SQInteger errorHandler(HSQUIRRELVM v) {
	HandlerCall h;
	h.top = sq_gettop(v);
	h.thisType = sq_gettype(v, 1);
	h.errType = sq_gettype(v, 2);
	HSQOBJECT self, root;
	sq_getstackobj(v, 1, &self);
	// The root table is pushed only to obtain its handle and is popped at once. Identity is then
	// judged by comparing the type and table pointer with index 1.
	sq_pushroottable(v);
	sq_getstackobj(v, -1, &root);
	sq_pop(v, 1);
	h.thisIsRoot = self._type == root._type && self._unVal.pTable == root._unVal.pTable;
	const SQChar *s;
	// For a non-string error h.err stays empty; the errInt read below stays 0 when the error is
	// not a number.
	if (SQ_SUCCEEDED(sq_getstring(v, 2, &s))) h.err = s;
	sq_getinteger(v, 2, &h.errInt);
	SQStackInfos si;
	// Walks up from level 0 until sq_stackinfos fails, which marks the level past the outermost
	// frame.
	for (SQInteger lvl = 0; SQ_SUCCEEDED(sq_stackinfos(v, lvl, &si)); lvl++) {
		h.levels.push_back(si);
		h.funcnames.push_back(si.funcname ? si.funcname : "(null)");
	}
	// Each successful sq_getlocal pushes the local's value, so the pop keeps the stack level; a
	// null name ends the walk.
	for (SQUnsignedInteger seq = 0;; seq++) {
		const SQChar *name = sq_getlocal(v, 1, seq);
		if (!name) break;
		h.level1Locals.push_back(name);
		sq_pop(v, 1);
	}
	g_handler.push_back(h);
	return 0;
}

// Each test gets a fresh VM with an initial stack size of 1024 and the capturing print functions.
// The global capture state is reset first, so nothing carries over between tests.
class SqApi : public ::testing::Test {
protected:
	HSQUIRRELVM v = nullptr;
	void SetUp() override {
		g_out.clear();
		g_err.clear();
		g_cerr = CompileErr();
		g_handler.clear();
		v = sq_open(1024);
		sq_setprintfunc(v, printFn, errorFn);
	}
	void TearDown() override { sq_close(v); }

	// Pushes a native closure with no free variables; sq_seterrorhandler takes it from the top of
	// the stack as the runtime error handler.
	void installHandler() {
		sq_newclosure(v, errorHandler, 0);
		sq_seterrorhandler(v);
	}
	// Compiles and runs src with the root table as this; leaves the stack as it was.
	SQRESULT run(const char *src, bool raise = true) {
		// Saves the stack top. A failed compile returns before anything is pushed; otherwise the
		// closure and root (as this) are called with one parameter and no return value, and settop
		// removes whatever remains.
		SQInteger top = sq_gettop(v);
		if (SQ_FAILED(sq_compilebuffer(v, src, (SQInteger)strlen(src), "test.nut", SQTrue))) return SQ_ERROR;
		sq_pushroottable(v);
		// raise is passed to sq_call, so run(src, false) lets a test check that the handler is
		// skipped.
		SQRESULT r = sq_call(v, 1, SQFalse, raise ? SQTrue : SQFalse);
		sq_settop(v, top);
		return r;
	}
	// Pushes the last error and reads it as a string, or "<non-string>" for any other type. The
	// pop leaves the stack as it was.
	std::string lastError() {
		sq_getlasterror(v);
		const SQChar *s = "";
		std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<non-string>";
		sq_pop(v, 1);
		return r;
	}
	// Net effect is one push: sq_get replaces the key with the slot's value, and sq_remove drops
	// the root beneath it. On a failed ASSERT only this helper returns, so callers go on with a
	// shorter stack.
	void pushRootSlot(const char *name) {
		sq_pushroottable(v);
		sq_pushstring(v, name, -1);
		ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
		sq_remove(v, -2);
	}
};

// Pins the exact numeric values of each type constant and the scalar sizes. The 4-byte SQFloat is
// why 16777217 reads back as 16777216.0f in the typed-reads test.
TEST(SqApiTypes, ObjectTypeValuesMatchTheBinaryInterface) {
	EXPECT_EQ(OT_NULL, 0x01000001);
	EXPECT_EQ(OT_INTEGER, 0x05000002);
	EXPECT_EQ(OT_FLOAT, 0x05000004);
	EXPECT_EQ(OT_BOOL, 0x01000008);
	EXPECT_EQ(OT_STRING, 0x08000010);
	EXPECT_EQ(OT_TABLE, 0x0A000020);
	EXPECT_EQ(OT_ARRAY, 0x08000040);
	EXPECT_EQ(OT_USERDATA, 0x0A000080);
	EXPECT_EQ(OT_CLOSURE, 0x08000100);
	EXPECT_EQ(OT_NATIVECLOSURE, 0x08000200);
	EXPECT_EQ(OT_GENERATOR, 0x08000400);
	EXPECT_EQ(OT_USERPOINTER, 0x00000800);
	EXPECT_EQ(OT_THREAD, 0x08001000);
	EXPECT_EQ(OT_FUNCPROTO, 0x08002000);
	EXPECT_EQ(OT_CLASS, 0x08004000);
	EXPECT_EQ(OT_INSTANCE, 0x0A008000);
	EXPECT_EQ(OT_WEAKREF, 0x08010000);
	EXPECT_EQ(OT_OUTER, 0x08020000);
	EXPECT_EQ(sizeof(SQInteger), 8u);
	EXPECT_EQ(sizeof(SQFloat), 4u);
}

// Uses sq_rawget, so each base-library name must be a real slot of the root table. Then it checks
// that the registry starts empty, is a separate table, and is visible from a thread.
TEST_F(SqApi, OpenRegistersTheBaseLibraryAndAnEmptySeparateRegistry) {
	EXPECT_EQ(sq_gettop(v), 0);
	const char *names[] = {"print", "error", "array", "assert", "callee", "collectgarbage", "resurrectunreachable",
		"compilestring", "dummy", "enabledebuginfo", "getconsttable", "setconsttable", "getroottable", "setroottable",
		"getstackinfos", "newthread", "seterrorhandler", "setdebughook", "suspend", "type", "_version_",
		"_versionnumber_", "_charsize_", "_intsize_", "_floatsize_"};
	for (const char *n : names) {
		sq_pushroottable(v);
		sq_pushstring(v, n, -1);
		EXPECT_TRUE(SQ_SUCCEEDED(sq_rawget(v, -2))) << n;
		// Clears the root and the fetched value, so each name is looked up from an empty stack.
		sq_settop(v, 0);
	}
	sq_pushregistrytable(v);
	EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
	EXPECT_EQ(sq_getsize(v, -1), 0);
	HSQOBJECT reg, root;
	sq_getstackobj(v, -1, &reg);
	sq_pushroottable(v);
	sq_getstackobj(v, -1, &root);
	// Two separate tables show up as different pTable pointers.
	EXPECT_NE(reg._unVal.pTable, root._unVal.pTable);
	sq_settop(v, 0);
	// the registry is shared with threads and holds what the host stores
	sq_pushregistrytable(v);
	sq_pushstring(v, "k", -1);
	sq_pushinteger(v, 5);
	sq_newslot(v, -3, SQFalse);
	// The thread gets its own stack of 256 but reads key k, stored through v, from the registry.
	HSQUIRRELVM t = sq_newthread(v, 256);
	sq_pushregistrytable(t);
	sq_pushstring(t, "k", -1);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_get(t, -2)));
	SQInteger i = 0;
	sq_getinteger(t, -1, &i);
	EXPECT_EQ(i, 5);
	sq_settop(v, 0);
}

TEST_F(SqApi, PrintAndErrorGoThroughTheirFunctionsAsStrings) {
	// Numbers, null and booleans all reach printFn as text, for example the float 2.5 as "2.5".
	ASSERT_EQ(run("print(1); print(2.5); print(\"a\"); print(null); print(true); error(\"e\"); error(7)"), SQ_OK);
	EXPECT_EQ(g_out, "1|2.5|a|null|true|");
	EXPECT_EQ(g_err, "e7");
	// With both print functions cleared, the script still succeeds and its output goes nowhere.
	sq_setprintfunc(v, nullptr, nullptr);
	EXPECT_EQ(run("print(1); error(2)"), SQ_OK);  // silently dropped
}

TEST_F(SqApi, CompileBufferPushesOneClosureOrNothing) {
	sq_setcompilererrorhandler(v, compileErrFn);
	const char *ok = "return 1";
	// The length 8 is strlen("return 1"). On success exactly one closure is pushed.
	ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, ok, 8, "ok.nut", SQTrue)));
	EXPECT_EQ(sq_gettop(v), 1);
	EXPECT_EQ(sq_gettype(v, 1), OT_CLOSURE);
	sq_settop(v, 0);

	const char *bad = "local b = ;";
	// With raiseerror false the handler is not called, yet the message is still kept as the last
	// error. Both failures leave the stack empty.
	EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, bad, (SQInteger)strlen(bad), "bad.nut", SQFalse)));
	EXPECT_EQ(sq_gettop(v), 0);
	EXPECT_EQ(g_cerr.calls, 0);  // raiseerror false: no handler call
	EXPECT_EQ(lastError(), "expression expected");
	EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, bad, (SQInteger)strlen(bad), "bad.nut", SQTrue)));
	EXPECT_EQ(g_cerr.calls, 1);
	EXPECT_EQ(g_cerr.source, "bad.nut");
	EXPECT_EQ(sq_gettop(v), 0);
}

TEST_F(SqApi, CompileErrorsCarryLineAndColumn) {
	sq_setcompilererrorhandler(v, compileErrFn);
	struct Case {
		const char *src, *desc;
		SQInteger line, column;
	} cases[] = {
		{"local a = 1;\nlocal b = ;", "expression expected", 2, 12},
		{"function f() {\n  return 1\n", "expression expected", 3, 1},
		{"local x = \"abc\n", "newline in a constant", 1, 14},
		{"local 5 = 3;", "expected 'IDENTIFIER'", 1, 7},
		{"local t = { a = 1 b 2 };", "expected '='", 1, 21},
		{"break;", "'break' has to be in a loop block", 1, 5},
		{"class A extends { }", "expected '{'", 1, 19},
		{"/* unterminated", "missing \"*/\" in comment", 1, 15},
		{"local c = 'ab';", "constant too long", 1, 14},
		{"local s = \"\\q\";", "unrecognised escaper char", 1, 12},
		{"const X = 1; X = 2;", "can't assign expression", 1, 16},
		{"function h(p, q = 3, ...) {}", "function with default parameters cannot have variable number of parameters", 1, 24},
		{"local a = 1 2", "end of statement expected (; or lf)", 1, 13},
		{"enum E { A }\nlocal x = E.B", "invalid constant [E.B]", 2, 14},
		{"local c; class c {}", "cannot create a class in a local with the syntax(class <local>)", 1, 18},
	};
	// g_cerr is reset for each case, so a case whose handler never fires shows empty fields
	// instead of the previous case's values.
	for (const Case &c : cases) {
		g_cerr = CompileErr();
		EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, c.src, (SQInteger)strlen(c.src), "e1.nut", SQTrue))) << c.src;
		EXPECT_EQ(g_cerr.desc, c.desc) << c.src;
		EXPECT_EQ(g_cerr.line, c.line) << c.src;
		EXPECT_EQ(g_cerr.column, c.column) << c.src;
		EXPECT_EQ(sq_gettop(v), 0);
	}
	const char *twice = "local a; local a;";
	// Declaring the same local twice in one scope compiles.
	EXPECT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, twice, (SQInteger)strlen(twice), "ok.nut", SQTrue)));
}

// The closure stays at index 1 after the call: the parameters (this, 2, 3) are popped and the
// result 5 is pushed at index 2, so top is 2.
TEST_F(SqApi, CallPopsParametersAndKeepsTheClosure) {
	ASSERT_EQ(run("function add(a, b) { return a + b }"), SQ_OK);
	pushRootSlot("add");
	sq_pushroottable(v);
	sq_pushinteger(v, 2);
	sq_pushinteger(v, 3);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQFalse)));
	EXPECT_EQ(sq_gettop(v), 2);
	EXPECT_EQ(sq_gettype(v, 1), OT_CLOSURE);
	SQInteger r = 0;
	sq_getinteger(v, 2, &r);
	EXPECT_EQ(r, 5);
	sq_pop(v, 1);

	// without retval nothing is pushed
	sq_pushroottable(v);
	sq_pushinteger(v, 2);
	sq_pushinteger(v, 3);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 3, SQFalse, SQFalse)));
	EXPECT_EQ(sq_gettop(v), 1);

	// wrong argument count fails, pops the parameters and pushes nothing
	sq_pushroottable(v);
	sq_pushinteger(v, 2);
	// Only this and one argument are passed to the two-parameter function. The call fails, pops
	// both and pushes nothing, so top returns to 1, the closure.
	EXPECT_TRUE(SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse)));
	EXPECT_EQ(sq_gettop(v), 1);
	EXPECT_EQ(lastError(), "wrong number of parameters");
	sq_settop(v, 0);
}

// The pushed root only fills the this slot; calling the class pushes a new instance whose
// constructor received 9.
TEST_F(SqApi, CallingAClassCreatesAnInstance) {
	ASSERT_EQ(run("class P { v = 0; constructor(x) { v = x } }"), SQ_OK);
	pushRootSlot("P");
	sq_pushroottable(v);  // dummy this
	sq_pushinteger(v, 9);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)));
	EXPECT_EQ(sq_gettype(v, -1), OT_INSTANCE);
	sq_pushstring(v, "v", -1);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
	SQInteger x = 0;
	sq_getinteger(v, -1, &x);
	EXPECT_EQ(x, 9);
	sq_settop(v, 0);
}

TEST_F(SqApi, ErrorHandlerGetsRootAndTheThrownObjectBeforeUnwinding) {
	installHandler();
	const char *src =
		"function inner(p) {\n"
		"  local q = p * 2\n"
		"  throw \"boom\"\n"
		"}\n"
		"function outer() { inner(3) }\n"
		"outer()\n";
	EXPECT_EQ(run(src), SQ_ERROR);
	ASSERT_EQ(g_handler.size(), 1u);
	const HandlerCall &h = g_handler[0];
	EXPECT_EQ(h.top, 2);
	EXPECT_EQ(h.thisType, OT_TABLE);
	EXPECT_TRUE(h.thisIsRoot);
	EXPECT_EQ(h.err, "boom");
	ASSERT_GE(h.levels.size(), 4u);
	EXPECT_EQ(h.funcnames[0], "unknown");
	EXPECT_STREQ(h.levels[0].source, "NATIVE");
	EXPECT_EQ(h.levels[0].line, -1);
	EXPECT_EQ(h.funcnames[1], "inner");
	EXPECT_EQ(h.levels[1].line, 3);
	EXPECT_STREQ(h.levels[1].source, "test.nut");
	EXPECT_EQ(h.funcnames[2], "outer");
	EXPECT_EQ(h.levels[2].line, 5);
	EXPECT_EQ(h.funcnames[3], "main");
	EXPECT_EQ(h.levels[3].line, 6);
	EXPECT_EQ(h.level1Locals, (std::vector<std::string>{"q", "p", "this"}));
	EXPECT_EQ(lastError(), "boom");
}

// Each of the four runs calls the handler once. Thrown values keep their type, while an error
// raised by the VM arrives as a message string.
TEST_F(SqApi, ErrorHandlerSeesNonStringErrorsAndVmMessages) {
	installHandler();
	EXPECT_EQ(run("throw 42"), SQ_ERROR);
	EXPECT_EQ(run("throw {a=1}"), SQ_ERROR);
	EXPECT_EQ(run("throw null"), SQ_ERROR);
	EXPECT_EQ(run("local t = {}\nlocal x = t.nosuch"), SQ_ERROR);
	ASSERT_EQ(g_handler.size(), 4u);
	EXPECT_EQ(g_handler[0].errType, OT_INTEGER);
	EXPECT_EQ(g_handler[0].errInt, 42);
	EXPECT_EQ(g_handler[1].errType, OT_TABLE);
	EXPECT_EQ(g_handler[2].errType, OT_NULL);
	EXPECT_EQ(g_handler[3].err, "the index 'nosuch' does not exist");
	EXPECT_EQ(g_handler[3].levels[1].line, 2);
}

// sq_throwerror sets the error and returns SQ_ERROR; returning that from a native makes the call
// fail with that error.
SQInteger failingNative(HSQUIRRELVM v) { return sq_throwerror(v, "native failure"); }

TEST_F(SqApi, ErrorFromANativeReportsTheCallingScriptFrame) {
	installHandler();
	sq_pushroottable(v);
	sq_pushstring(v, "fail", -1);
	sq_newclosure(v, failingNative, 0);
	sq_setnativeclosurename(v, -1, "fail");
	sq_newslot(v, -3, SQFalse);
	sq_pop(v, 1);
	EXPECT_EQ(run("local a = 1\n\nfail()\n"), SQ_ERROR);
	ASSERT_EQ(g_handler.size(), 1u);
	EXPECT_EQ(g_handler[0].err, "native failure");
	EXPECT_EQ(g_handler[0].funcnames[1], "main");
	EXPECT_EQ(g_handler[0].levels[1].line, 3);
	// script try/catch receives the string
	EXPECT_EQ(run("try { fail() } catch (e) { print(e) }"), SQ_OK);
	EXPECT_EQ(g_out, "native failure|");
	EXPECT_EQ(g_handler.size(), 1u);  // caught: no handler call
	// Outside any call, sq_throwerror still returns SQ_ERROR.
	EXPECT_EQ(sq_throwerror(v, "x"), SQ_ERROR);
}

// A caught error reaches the handler only while sq_notifyallexceptions is on. run(..., false)
// passes raiseerror false, which suppresses the handler even for an uncaught error.
TEST_F(SqApi, CaughtErrorsReachTheHandlerOnlyWhenNotifyingAll) {
	installHandler();
	EXPECT_EQ(run("try { throw 1 } catch (e) {}"), SQ_OK);
	EXPECT_TRUE(g_handler.empty());
	sq_notifyallexceptions(v, SQTrue);
	EXPECT_EQ(run("try { throw 1 } catch (e) {}"), SQ_OK);
	EXPECT_EQ(g_handler.size(), 1u);
	// raiseerror false: no handler even when uncaught
	sq_notifyallexceptions(v, SQFalse);
	g_handler.clear();
	EXPECT_EQ(run("throw 1", false), SQ_ERROR);
	EXPECT_TRUE(g_handler.empty());
}

// A native that calls its script argument with a chosen raiseerror and propagates failure.
SQInteger callbackRunner(HSQUIRRELVM v) {
	SQBool raise = SQFalse;
	sq_getbool(v, 3, &raise);
	sq_push(v, 2);
	sq_pushroottable(v);
	if (SQ_FAILED(sq_call(v, 1, SQFalse, raise))) return SQ_ERROR;
	return 0;
}

// With raise true, both the inner sq_call and run's outer call report, giving 2 calls; with false
// only the outer one reports. Under try/catch only the inner report happens, because the script
// catches the error.
TEST_F(SqApi, EachRaisingCallIsItsOwnReportingBoundary) {
	installHandler();
	sq_pushroottable(v);
	sq_pushstring(v, "runner", -1);
	sq_newclosure(v, callbackRunner, 0);
	sq_newslot(v, -3, SQFalse);
	sq_pop(v, 1);
	EXPECT_EQ(run("runner(function() { throw \"cb\" }, true)"), SQ_ERROR);
	EXPECT_EQ(g_handler.size(), 2u);
	g_handler.clear();
	EXPECT_EQ(run("runner(function() { throw \"cb\" }, false)"), SQ_ERROR);
	EXPECT_EQ(g_handler.size(), 1u);
	g_handler.clear();
	EXPECT_EQ(run("try { runner(function() { throw \"cb\" }, true) } catch (e) { print(e) }"), SQ_OK);
	EXPECT_EQ(g_handler.size(), 1u);
	EXPECT_EQ(g_out, "cb|");
}

// Expected order: captured (an outer), then l2 and l1 with the newest first, then p3, p2 and p1 in
// reverse, then this. gone is out of scope and later is not yet declared, so neither appears.
TEST_F(SqApi, GetLocalOrderIsOutersThenLocalsNewestFirstThenParamsThenThis) {
	installHandler();
	const char *src =
		"local captured = 10\n"
		"function f(p1, p2, p3) {\n"
		"  local l1 = 1\n"
		"  { local gone = 5 }\n"
		"  local l2 = captured\n"
		"  throw \"x\"\n"
		"  local later = 3\n"
		"}\n"
		"f(1, 2, 3)\n";
	EXPECT_EQ(run(src), SQ_ERROR);
	ASSERT_EQ(g_handler.size(), 1u);
	EXPECT_EQ(g_handler[0].level1Locals, (std::vector<std::string>{"captured", "l2", "l1", "p3", "p2", "p1", "this"}));

	g_handler.clear();
	const char *loop =
		"foreach (k, val in [1]) {\n"
		"  local inside = 1\n"
		"  throw \"y\"\n"
		"}\n";
	// At the top level, main's vargv parameter lists between the loop variables and this.
	EXPECT_EQ(run(loop), SQ_ERROR);
	ASSERT_EQ(g_handler.size(), 1u);
	EXPECT_EQ(g_handler[0].level1Locals, (std::vector<std::string>{"inside", "val", "k", "vargv", "this"}));
}

// At level 1 (main), seq 0 is answer and pushes 42. seq 3 runs past answer, vargv and this, so it
// returns null and pushes nothing; a level that does not exist also gives null.
TEST_F(SqApi, GetLocalPushesTheValueAndStopsPastTheEnd) {
	installHandler();
	sq_pushroottable(v);
	sq_pushstring(v, "probe", -1);
	sq_newclosure(v, [](HSQUIRRELVM vm) -> SQInteger {
		// level 0 is this native: it has no locals
		EXPECT_EQ(sq_getlocal(vm, 0, 0), nullptr);
		SQInteger top = sq_gettop(vm);
		const SQChar *name = sq_getlocal(vm, 1, 0);
		EXPECT_STREQ(name, "answer");
		EXPECT_EQ(sq_gettop(vm), top + 1);
		SQInteger val = 0;
		sq_getinteger(vm, -1, &val);
		EXPECT_EQ(val, 42);
		sq_pop(vm, 1);
		EXPECT_EQ(sq_getlocal(vm, 1, 3), nullptr);  // answer, vargv, this
		EXPECT_EQ(sq_gettop(vm), top);
		EXPECT_EQ(sq_getlocal(vm, 99, 0), nullptr);
		return 0;
	}, 0);
	sq_newslot(v, -3, SQFalse);
	sq_pop(v, 1);
	EXPECT_EQ(run("local answer = 42\nprobe()"), SQ_OK);
}

// Level 0 is the native, named through sq_setnativeclosurename. Levels 1 and 2 are recorded as
// name:line, and an anonymous function's null name shows as "(null)".
TEST_F(SqApi, StackInfosNamesFramesAndLevels) {
	sq_pushroottable(v);
	sq_pushstring(v, "probe", -1);
	sq_newclosure(v, [](HSQUIRRELVM vm) -> SQInteger {
		SQStackInfos si;
		EXPECT_TRUE(SQ_SUCCEEDED(sq_stackinfos(vm, 0, &si)));
		EXPECT_STREQ(si.funcname, "probe");
		EXPECT_STREQ(si.source, "NATIVE");
		EXPECT_EQ(si.line, -1);
		EXPECT_TRUE(SQ_SUCCEEDED(sq_stackinfos(vm, 1, &si)));
		g_out += si.funcname ? si.funcname : "(null)";
		g_out += ":" + std::to_string(si.line) + ";";
		EXPECT_TRUE(SQ_SUCCEEDED(sq_stackinfos(vm, 2, &si)));
		g_out += si.funcname ? si.funcname : "(null)";
		g_out += ":" + std::to_string(si.line) + ";";
		return 0;
	}, 0);
	sq_setnativeclosurename(v, -1, "probe");
	sq_newslot(v, -3, SQFalse);
	sq_pop(v, 1);
	EXPECT_EQ(run("function named() {\n probe()\n}\nnamed()\nlocal anon = function() {\n\n probe() }\nanon()\n"), SQ_OK);
	// main waits at the statement after its call of named(); for this table of statement lines the
	// line search reports that statement's line (5), as the reference interpreter does
	EXPECT_EQ(g_out, "named:2;main:5;(null):7;main:8;");
	SQStackInfos si;
	// With no call in progress, even level 0 fails.
	EXPECT_TRUE(SQ_FAILED(sq_stackinfos(v, 0, &si)));  // nothing is running
}

// Weak references to values that are not reference counted are the values themselves, so the type
// stays integer or userpointer.
TEST_F(SqApi, WeakReferencesGoNullWithTheLastStrongReference) {
	sq_pushinteger(v, 5);
	sq_weakref(v, -1);
	EXPECT_EQ(sq_gettype(v, -1), OT_INTEGER);
	sq_pushuserpointer(v, &g_out);
	sq_weakref(v, -1);
	EXPECT_EQ(sq_gettype(v, -1), OT_USERPOINTER);
	sq_settop(v, 0);

	sq_newtable(v);
	sq_weakref(v, 1);
	EXPECT_EQ(sq_gettype(v, 2), OT_WEAKREF);
	// A weakref of a weakref is still OT_WEAKREF and resolves to the same table.
	sq_weakref(v, 2);  // weakref of a weakref
	EXPECT_EQ(sq_gettype(v, 3), OT_WEAKREF);
	sq_pop(v, 1);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_getweakrefval(v, 2)));
	EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
	sq_pop(v, 1);
	// Removing index 1 moves the weakref down to index 1; with the table gone it resolves to null.
	sq_remove(v, 1);  // drop the only strong reference
	ASSERT_TRUE(SQ_SUCCEEDED(sq_getweakrefval(v, 1)));
	EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
	sq_settop(v, 0);

	sq_pushinteger(v, 1);
	// On failure nothing is pushed, so top stays 1.
	EXPECT_TRUE(SQ_FAILED(sq_getweakrefval(v, 1)));
	EXPECT_EQ(sq_gettop(v), 1);
	EXPECT_EQ(lastError(), "the object must be a weakref");
	sq_settop(v, 0);

	// a weakref stored in a table reads as its referent; a local one does not
	EXPECT_EQ(run("local a = [1]\nlocal t = { w = a.weakref() }\nprint(typeof t.w)\nlocal w = a.weakref()\nprint(typeof w)\na = null\nprint(t.w)\nprint(w.ref())"), SQ_OK);
	EXPECT_EQ(g_out, "array|weakref|null|null|");
}

// Two sq_addref calls give a count of 2. The addref on the weakref keeps only the weakref object,
// so after collection the table survives only through the host references on obj.
TEST_F(SqApi, AddRefKeepsObjectsAliveUntilTheLastRelease) {
	sq_newtable(v);
	HSQOBJECT obj;
	sq_resetobject(&obj);
	sq_getstackobj(v, -1, &obj);
	sq_addref(v, &obj);
	sq_addref(v, &obj);
	EXPECT_EQ(sq_getrefcount(v, &obj), 2u);
	sq_weakref(v, -1);
	HSQOBJECT weak;
	sq_getstackobj(v, -1, &weak);
	sq_addref(v, &weak);
	sq_settop(v, 0);
	sq_collectgarbage(v);
	sq_pushobject(v, weak);
	sq_getweakrefval(v, -1);
	EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
	sq_settop(v, 0);
	// The first release leaves one reference and returns false; the second drops the last one and
	// returns true, after which the weakref resolves to null.
	EXPECT_FALSE(sq_release(v, &obj));
	EXPECT_EQ(obj._type, OT_TABLE);
	EXPECT_TRUE(sq_release(v, &obj));
	EXPECT_EQ(obj._type, OT_TABLE);  // the handle is not reset
	sq_pushobject(v, weak);
	sq_getweakrefval(v, -1);
	EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
	sq_settop(v, 0);
	sq_release(v, &weak);

	// For an integer, addref and release only report: release returns true and the count reads 0.
	HSQOBJECT num;
	sq_pushinteger(v, 3);
	sq_getstackobj(v, -1, &num);
	sq_addref(v, &num);
	EXPECT_TRUE(sq_release(v, &num));
	EXPECT_EQ(sq_getrefcount(v, &num), 0u);
	sq_settop(v, 0);
}

// Converts each slot from 1 to top with sq_tostring and appends it with a comma. Slot 1 is this
// (the root table), which the test skips by cutting at the first comma.
SQInteger freeVarEcho(HSQUIRRELVM v) {
	SQInteger top = sq_gettop(v);
	for (SQInteger i = 1; i <= top; i++) {
		sq_tostring(v, i);
		const SQChar *s;
		sq_getstring(v, -1, &s);
		g_out += s;
		g_out += ",";
		sq_pop(v, 1);
	}
	return 0;
}

// sq_newclosure takes the two free variables off the stack, leaving root, "echo" and the closure,
// so top is 3. In the call they follow the arguments as fv2 then 11, the reverse of their push
// order.
TEST_F(SqApi, NativeClosureFreeVariablesFollowTheArgumentsInReversePushOrder) {
	sq_pushroottable(v);
	sq_pushstring(v, "echo", -1);
	sq_pushinteger(v, 11);
	sq_pushstring(v, "fv2", -1);
	sq_newclosure(v, freeVarEcho, 2);
	EXPECT_EQ(sq_gettop(v), 3);
	sq_newslot(v, -3, SQFalse);
	sq_pop(v, 1);
	EXPECT_EQ(run("echo(\"a1\", 2)"), SQ_OK);
	EXPECT_EQ(g_out.substr(g_out.find(',') + 1), "a1,2,fv2,11,");
}

TEST_F(SqApi, ParamsCheckRejectsWrongCountsAndTypes) {
	sq_pushroottable(v);
	sq_pushstring(v, "checked", -1);
	sq_newclosure(v, [](HSQUIRRELVM) -> SQInteger { return 0; }, 0);
	// Three parameters counting this: '.' takes any type for this, 'n' an integer or float, 's' a
	// string. A wrong count or type fails before the native runs.
	ASSERT_TRUE(SQ_SUCCEEDED(sq_setparamscheck(v, 3, ".ns")));
	sq_newslot(v, -3, SQFalse);
	sq_pop(v, 1);
	EXPECT_EQ(run("checked(1, \"s\")"), SQ_OK);
	EXPECT_EQ(run("checked(1)"), SQ_ERROR);
	EXPECT_EQ(lastError(), "wrong number of parameters");
	EXPECT_EQ(run("checked(\"x\", \"s\")"), SQ_ERROR);
	EXPECT_EQ(lastError(), "parameter 1 has an invalid type 'string' ; expected: 'integer|float'");
}

// Stack layout: 1 integer 5, 2 table, 3 null, 4 -2.75f, 5 1e10f, 6 integer 16777217, 7 true, 8
// "s".
TEST_F(SqApi, TypedReadsAcceptNumbersAndReportWrongTypes) {
	sq_pushinteger(v, 5);
	sq_newtable(v);
	sq_pushnull(v);
	sq_pushfloat(v, -2.75f);
	sq_pushfloat(v, 1e10f);
	sq_pushinteger(v, 16777217);
	sq_pushbool(v, SQTrue);
	sq_pushstring(v, "s", -1);
	const SQChar *s = nullptr;
	struct StrCase {
		SQInteger idx;
		const char *msg;
	} strCases[] = {{1, "wrong argument type, expected 'string' got '5'"},
		{2, "wrong argument type, expected 'string' got 'table'"},
		{3, "wrong argument type, expected 'string' got 'null'"}};
	for (auto &c : strCases) {
		EXPECT_TRUE(SQ_FAILED(sq_getstring(v, c.idx, &s)));
		EXPECT_EQ(lastError(), c.msg);
	}
	SQUserPointer p;
	EXPECT_TRUE(SQ_FAILED(sq_getuserpointer(v, 1, &p)));
	EXPECT_EQ(lastError(), "wrong argument type, expected 'userdata' got '5'");

	sq_reseterror(v);
	SQInteger i = 0;
	SQFloat f = 0;
	// -2.75 truncates to -2. 1e10 is exact in a float, so it reads back as 10000000000.
	EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, 4, &i)));
	EXPECT_EQ(i, -2);
	EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, 5, &i)));
	EXPECT_EQ(i, 10000000000LL);
	// 16777217 needs 25 bits, more than a float holds, so it reads back as 16777216.0f.
	EXPECT_TRUE(SQ_SUCCEEDED(sq_getfloat(v, 6, &f)));
	EXPECT_EQ(f, 16777216.0f);
	EXPECT_TRUE(SQ_FAILED(sq_getinteger(v, 7, &i)));  // bool
	EXPECT_TRUE(SQ_FAILED(sq_getfloat(v, 7, &f)));
	EXPECT_TRUE(SQ_FAILED(sq_getinteger(v, 3, &i)));  // null
	EXPECT_TRUE(SQ_FAILED(sq_getfloat(v, 8, &f)));    // string
	sq_getlasterror(v);
	EXPECT_EQ(sq_gettype(v, -1), OT_NULL);  // numeric reads never set the error
	sq_pop(v, 1);
	SQBool b = SQFalse;
	EXPECT_TRUE(SQ_SUCCEEDED(sq_getbool(v, 7, &b)));
	EXPECT_EQ(b, SQTrue);
	EXPECT_TRUE(SQ_FAILED(sq_getbool(v, 1, &b)));
	sq_settop(v, 0);
}

// A second newslot on key k overwrites the value, so k reads 2 and the table still sits alone at
// top 1.
TEST_F(SqApi, NewSlotGetAndSetOnTables) {
	sq_newtable(v);
	sq_pushstring(v, "k", -1);
	sq_pushinteger(v, 1);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, 1, SQFalse)));
	sq_pushstring(v, "k", -1);
	sq_pushinteger(v, 2);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, 1, SQFalse)));
	EXPECT_EQ(sq_gettop(v), 1);
	sq_pushstring(v, "k", -1);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
	SQInteger i = 0;
	sq_getinteger(v, -1, &i);
	EXPECT_EQ(i, 2);
	sq_pop(v, 1);

	sq_pushnull(v);
	sq_pushinteger(v, 3);
	EXPECT_TRUE(SQ_FAILED(sq_newslot(v, 1, SQFalse)));
	EXPECT_EQ(lastError(), "null is not a valid key");
	EXPECT_EQ(sq_gettop(v), 3);  // key and value stay
	sq_settop(v, 1);

	sq_pushstring(v, "nosuchkey", -1);
	// A failed get pops the key, so top returns to 1.
	EXPECT_TRUE(SQ_FAILED(sq_get(v, 1)));
	EXPECT_EQ(sq_gettop(v), 1);
	EXPECT_EQ(lastError(), "the index 'nosuchkey' does not exist");

	sq_pushstring(v, "nosuchkey", -1);
	sq_pushinteger(v, 1);
	// sq_set does not create a missing key, so the call fails.
	EXPECT_TRUE(SQ_FAILED(sq_set(v, 1)));
	sq_settop(v, 0);

	// sq_get goes through default delegates and array indices
	sq_newarray(v, 3);
	sq_pushstring(v, "len", -1);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
	EXPECT_EQ(sq_gettype(v, -1), OT_NATIVECLOSURE);
	sq_pop(v, 1);
	sq_pushinteger(v, 2);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
	EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
	sq_settop(v, 0);
}

// The expected 6 matches one per cycle: five table pairs from the loop plus the array that
// contains itself. A second collection finds nothing.
TEST_F(SqApi, CollectGarbageCountsCyclesAndFreesThem) {
	ASSERT_EQ(run(
		"for (local i = 0; i < 5; i++) { local a = {}, b = {}; a.o <- b; b.o <- a }\n"
		"local arr = []; arr.append(arr)\n"), SQ_OK);
	EXPECT_EQ(sq_collectgarbage(v), 6);
	EXPECT_EQ(sq_collectgarbage(v), 0);
	// a cycle reachable from the root survives, and so does one held by the host
	ASSERT_EQ(run("kept <- {}; kept.me <- kept; local w = kept.weakref()"), SQ_OK);
	// sq_push duplicates the array and sq_arrayappend pops the copy into it, so the array holds
	// itself. The addref is then its only outside reference.
	sq_newarray(v, 0);
	sq_push(v, -1);
	sq_arrayappend(v, -2);
	HSQOBJECT held;
	sq_getstackobj(v, -1, &held);
	sq_addref(v, &held);
	sq_settop(v, 0);
	EXPECT_EQ(sq_collectgarbage(v), 0);
	sq_release(v, &held);
	EXPECT_EQ(sq_collectgarbage(v), 1);

	// unreachable objects can be handed back instead of freed
	sq_resurrectunreachable(v);
	EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
	sq_pop(v, 1);
	ASSERT_EQ(run("local t = {}; t.me <- t"), SQ_OK);
	sq_resurrectunreachable(v);
	ASSERT_EQ(sq_gettype(v, -1), OT_ARRAY);
	EXPECT_EQ(sq_getsize(v, -1), 1);
	EXPECT_EQ(sq_collectgarbage(v), 0);  // the array keeps the cycle alive
	sq_pop(v, 1);
	EXPECT_EQ(sq_collectgarbage(v), 1);
}

// Endless recursion fails with "stack overflow" and endless string doubling with "string too
// long". A limit of 100000 stops the empty loop, and setting 0 lets the 200000-step loop finish.
TEST_F(SqApi, RunawayScriptsFailCleanly) {
	EXPECT_EQ(run("function r(n) { return 1 + r(n + 1) }\nr(0)", false), SQ_ERROR);
	EXPECT_EQ(lastError(), "stack overflow");
	EXPECT_EQ(run("local s = \"ab\"; while (true) s += s", false), SQ_ERROR);
	EXPECT_EQ(lastError(), "string too long");
	// The depth of 100000 with return t(n - 1) completes and prints 7.
	EXPECT_EQ(run("function t(n) { if (n == 0) return 7; return t(n - 1) }\nprint(t(100000))"), SQ_OK);
	EXPECT_EQ(g_out, "7|");
	sq_setinstructionlimit(v, 100000);
	EXPECT_EQ(run("while (true) {}", false), SQ_ERROR);
	EXPECT_EQ(lastError(), "instruction limit exceeded");
	sq_setinstructionlimit(v, 0);
	EXPECT_EQ(run("local n = 0; for (local i = 0; i < 200000; i++) n++"), SQ_OK);
}

// The error handler must still run when the error is the exhausted limit
// itself, or a runaway script fails without any report.
TEST_F(SqApi, RunawayScriptsStillReachTheErrorHandler) {
	// Both failures must reach the handler: stack overflow with r at level 1, and the instruction
	// limit.
	installHandler();
	EXPECT_EQ(run("function r(n) { return 1 + r(n + 1) }\nr(0)"), SQ_ERROR);
	sq_setinstructionlimit(v, 100000);
	EXPECT_EQ(run("while (true) {}"), SQ_ERROR);
	sq_setinstructionlimit(v, 0);
	ASSERT_EQ(g_handler.size(), 2u);
	EXPECT_EQ(g_handler[0].err, "stack overflow");
	EXPECT_EQ(g_handler[0].funcnames[1], "r");
	EXPECT_EQ(g_handler[1].err, "instruction limit exceeded");
	// The limits are back in force after the report.
	EXPECT_EQ(run("function r(n) { return 1 + r(n + 1) }\nr(0)", false), SQ_ERROR);
	EXPECT_EQ(lastError(), "stack overflow");
}

// sq_throwobject pops the 7 and makes it the last error, leaving top 0. sq_reseterror then sets
// the last error back to null.
TEST_F(SqApi, ResetAndThrowObjectSetTheLastError) {
	sq_pushinteger(v, 7);
	EXPECT_EQ(sq_throwobject(v), SQ_ERROR);
	EXPECT_EQ(sq_gettop(v), 0);
	sq_getlasterror(v);
	SQInteger i = 0;
	sq_getinteger(v, -1, &i);
	EXPECT_EQ(i, 7);
	sq_reseterror(v);
	sq_getlasterror(v);
	EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
	sq_settop(v, 0);
}

// The class gets a type tag and a slot val. sq_getinstanceup succeeds only when the tag passed
// matches the class's tag, and sq_push(v, -2) brings the class above the instance for
// sq_instanceof.
TEST_F(SqApi, ClassesFromCWithInstanceUserPointers) {
	static int tag;
	ASSERT_TRUE(SQ_SUCCEEDED(sq_newclass(v, SQFalse)));
	sq_settypetag(v, -1, &tag);
	sq_pushstring(v, "val", -1);
	sq_pushinteger(v, 3);
	sq_newslot(v, -3, SQFalse);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_createinstance(v, -1)));
	sq_setinstanceup(v, -1, &g_out);
	SQUserPointer p = nullptr;
	EXPECT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &p, &tag)));
	EXPECT_EQ(p, &g_out);
	static int other;
	EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &p, &other)));
	sq_push(v, -2);
	EXPECT_TRUE(sq_instanceof(v));
	sq_settop(v, 0);
}

// Each sq_resume on the generator at the top pushes the next yielded value, 1 and then 2.
TEST_F(SqApi, GeneratorsResumeFromC) {
	ASSERT_EQ(run("function g() { yield 1; yield 2 }\ngen <- g()"), SQ_OK);
	pushRootSlot("gen");
	SQInteger a = 0, b = 0;
	ASSERT_TRUE(SQ_SUCCEEDED(sq_resume(v, SQTrue, SQFalse)));
	sq_getinteger(v, -1, &a);
	sq_pop(v, 1);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_resume(v, SQTrue, SQFalse)));
	sq_getinteger(v, -1, &b);
	EXPECT_EQ(a, 1);
	EXPECT_EQ(b, 2);
	sq_settop(v, 0);
}

// call(1) suspends with a + 1 = 2. wakeup(5) sets x = 5 and suspends with 10. wakeup(3) sets y = 3
// and the body returns 103, leaving the thread idle.
TEST_F(SqApi, ThreadsSuspendAndWakeUp) {
	ASSERT_EQ(run(
		"function body(a) { local x = suspend(a + 1); local y = suspend(x * 2); return y + 100 }\n"
		"local t = newthread(body)\n"
		"print(t.getstatus())\n"
		"print(t.call(1))\n"
		"print(t.getstatus())\n"
		"print(t.wakeup(5))\n"
		"print(t.wakeup(3))\n"
		"print(t.getstatus())\n"), SQ_OK);
	EXPECT_EQ(g_out, "idle|2|suspended|10|103|idle|");
}

// Starting from a null iterator, each sq_next pushes key and value. Popping both leaves the
// updated iterator on top for the next step.
TEST_F(SqApi, NextWalksTablesAndArrays) {
	ASSERT_EQ(run("tbl <- {a = 1, b = 2, c = 3}\narr <- [10, 20]"), SQ_OK);
	pushRootSlot("tbl");
	sq_pushnull(v);
	SQInteger sum = 0, n = 0;
	while (SQ_SUCCEEDED(sq_next(v, -2))) {
		SQInteger x = 0;
		sq_getinteger(v, -1, &x);
		sum += x;
		n++;
		sq_pop(v, 2);
	}
	EXPECT_EQ(n, 3);
	EXPECT_EQ(sum, 6);
	sq_settop(v, 0);
	pushRootSlot("arr");
	sq_pushinteger(v, 5);
	// Insert at 0 gives [5,10,20], append gives [5,10,20,7], and removing index 1 gives [5,20,7].
	// Index 9 is out of range and fails.
	ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayinsert(v, 1, 0)));
	sq_pushinteger(v, 7);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayappend(v, 1)));
	EXPECT_EQ(sq_getsize(v, 1), 4);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayremove(v, 1, 1)));  // drops 10
	EXPECT_TRUE(SQ_FAILED(sq_arrayremove(v, 1, 9)));
	sq_pushnull(v);
	std::vector<SQInteger> seen;
	while (SQ_SUCCEEDED(sq_next(v, 1))) {
		SQInteger x = 0;
		sq_getinteger(v, -1, &x);
		seen.push_back(x);
		sq_pop(v, 2);
	}
	EXPECT_EQ(seen, (std::vector<SQInteger>{5, 20, 7}));
	sq_settop(v, 0);
}

// Returns sq_suspendvm's result from the native, which suspends the thread mid-call.
SQInteger suspender(HSQUIRRELVM v) { return sq_suspendvm(v); }

// The call returns successfully with the thread suspended inside park. The 4 pushed before
// sq_wakeupvm becomes park's return value, so work prints "woke 4" and its result 9 is pushed on
// t.
TEST_F(SqApi, HostDrivenThreadSuspendsInANativeAndWakesUp) {
	sq_pushroottable(v);
	sq_pushstring(v, "park", -1);
	sq_newclosure(v, suspender, 0);
	sq_newslot(v, -3, SQFalse);
	sq_pop(v, 1);
	ASSERT_EQ(run("function work() { local got = park(); print(\"woke \" + got); return 9 }"), SQ_OK);
	HSQUIRRELVM t = sq_newthread(v, 256);
	EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
	sq_pushroottable(t);
	sq_pushstring(t, "work", -1);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_get(t, -2)));
	sq_pushroottable(t);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_call(t, 1, SQFalse, SQTrue)));
	EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
	EXPECT_EQ(g_out, "");
	sq_pushinteger(t, 4);
	ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQTrue, SQTrue, SQTrue, SQFalse)));
	EXPECT_EQ(g_out, "woke 4|");
	SQInteger r = 0;
	sq_getinteger(t, -1, &r);
	EXPECT_EQ(r, 9);
	sq_settop(v, 0);
}

// Reads the event type from index 2 and the line from index 4, and records the event code as one
// character followed by the line.
SQInteger lineHook(HSQUIRRELVM v) {
	SQInteger type = 0, line = 0;
	sq_getinteger(v, 2, &type);
	sq_getinteger(v, 4, &line);
	g_out += (char)type;
	g_out += std::to_string(line) + " ";
	return 0;
}

// Without debug info the hook sees only the call and return ("c1 r2"); after sq_enabledebuginfo it
// also sees a line event for each of the two lines.
TEST_F(SqApi, DebugHookSeesCallsLinesAndReturnsOfDebugCompiledCode) {
	sq_newclosure(v, lineHook, 0);
	sq_setdebughook(v);
	ASSERT_EQ(run("local a = 1\nlocal b = 2"), SQ_OK);
	EXPECT_EQ(g_out, "c1 r2 ");  // compiled without debug info: calls and returns, no lines
	g_out.clear();
	sq_enabledebuginfo(v, SQTrue);
	ASSERT_EQ(run("local a = 1\nlocal b = 2"), SQ_OK);
	EXPECT_EQ(g_out, "c1 l1 l2 r2 ");
}

// getter captures n, so it reads 2 after two resumes and 3 after the third, even once g is
// dropped. In gen2, f adds 10 to the shared x, so the next yield gives 11.
TEST_F(SqApi, FreeVariablesOfASuspendedGeneratorStayShared) {
	ASSERT_EQ(run(
		"local getter = null\n"
		"function gen() { local n = 0; getter = @() n; while (true) { n++; yield n } }\n"
		"local g = gen()\n"
		"resume g; resume g\n"
		"print(getter())\n"
		"resume g\n"
		"print(getter())\n"
		"g = null\n"
		"print(getter())\n"
		"function gen2() { local x = 1; local f = function() { x += 10; return x }; yield f; yield x }\n"
		"local g2 = gen2()\n"
		"local f = resume g2; f()\n"
		"print(resume g2)\n"), SQ_OK);
	EXPECT_EQ(g_out, "2|3|3|11|");
}

}  // namespace
