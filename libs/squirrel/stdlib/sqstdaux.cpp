// Error handlers that report through the VM's error function: compile errors with source, line and
// column; runtime errors with the error text, the call stack and the locals of every frame.
#include "sqstdaux.h"

namespace {

void printLocal(SQPRINTFUNCTION pf, HSQUIRRELVM v, const SQChar *name) {
	switch (sq_gettype(v, -1)) {
	case OT_NULL: pf(v, "[%s] NULL\n", name); break;
	case OT_INTEGER: {
		SQInteger i = 0;
		sq_getinteger(v, -1, &i);
		pf(v, "[%s] %lld\n", name, static_cast<long long>(i));
		break;
	}
	case OT_FLOAT: {
		SQFloat f = 0;
		sq_getfloat(v, -1, &f);
		pf(v, "[%s] %.14g\n", name, static_cast<double>(f));
		break;
	}
	case OT_STRING: {
		const SQChar *s = nullptr;
		sq_getstring(v, -1, &s);
		pf(v, "[%s] \"%s\"\n", name, s);
		break;
	}
	case OT_BOOL: {
		SQBool b = SQFalse;
		sq_getbool(v, -1, &b);
		pf(v, "[%s] %s\n", name, b ? "true" : "false");
		break;
	}
	case OT_TABLE: pf(v, "[%s] TABLE\n", name); break;
	case OT_ARRAY: pf(v, "[%s] ARRAY\n", name); break;
	case OT_CLOSURE: pf(v, "[%s] CLOSURE\n", name); break;
	case OT_NATIVECLOSURE: pf(v, "[%s] NATIVECLOSURE\n", name); break;
	case OT_GENERATOR: pf(v, "[%s] GENERATOR\n", name); break;
	case OT_USERDATA: pf(v, "[%s] USERDATA\n", name); break;
	case OT_THREAD: pf(v, "[%s] THREAD\n", name); break;
	case OT_CLASS: pf(v, "[%s] CLASS\n", name); break;
	case OT_INSTANCE: pf(v, "[%s] INSTANCE\n", name); break;
	case OT_WEAKREF: pf(v, "[%s] WEAKREF\n", name); break;
	case OT_USERPOINTER: pf(v, "[%s] USERPOINTER\n", name); break;
	default: break;
	}
}

// Runtime error handler: stack[2] is the thrown object. Only its type is inspected before reading it,
// so that a non-string error does not overwrite the VM's last error.
SQInteger auxPrintError(HSQUIRRELVM v) {
	SQPRINTFUNCTION pf = sq_geterrorfunc(v);
	if (!pf) return 0;
	if (sq_gettop(v) >= 2) {
		const SQChar *err = nullptr;
		if (sq_gettype(v, 2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, 2, &err)))
			pf(v, "\nAN ERROR HAS OCCURED [%s]\n", err);
		else
			pf(v, "\nAN ERROR HAS OCCURED [unknown]\n");
		sqstd_printcallstack(v);
	}
	return 0;
}

void auxCompilerError(HSQUIRRELVM v, const SQChar *desc, const SQChar *source, SQInteger line, SQInteger column) {
	SQPRINTFUNCTION pf = sq_geterrorfunc(v);
	if (pf)
		pf(v, "%s line = (%lld) column = (%lld) : error %s\n", source ? source : "", static_cast<long long>(line),
		   static_cast<long long>(column), desc ? desc : "");
}

} // namespace

extern "C" SQInteger sqstd_callstackdepth(HSQUIRRELVM v) {
	// Levels are answered in O(1) each, so find the first missing one by doubling then halving.
	SQStackInfos si;
	SQInteger present = 0, missing = 1;
	while (SQ_SUCCEEDED(sq_stackinfos(v, missing - 1, &si))) {
		present = missing;
		missing *= 2;
	}
	while (missing - present > 1) {
		const SQInteger mid = present + (missing - present) / 2;
		if (SQ_SUCCEEDED(sq_stackinfos(v, mid - 1, &si))) present = mid;
		else missing = mid;
	}
	return present;
}

extern "C" SQBool sqstd_callstacklevelshown(SQInteger level, SQInteger depth) {
	if (depth <= 2 * SQSTD_CALLSTACK_EDGE) return SQTrue;
	return (level < SQSTD_CALLSTACK_EDGE || level >= depth - SQSTD_CALLSTACK_EDGE) ? SQTrue : SQFalse;
}

extern "C" void sqstd_printcallstack(HSQUIRRELVM v) {
	SQPRINTFUNCTION pf = sq_geterrorfunc(v);
	if (!pf) return;
	SQStackInfos si;
	const SQInteger depth = sqstd_callstackdepth(v);
	pf(v, "\nCALLSTACK\n");
	for (SQInteger level = 1; level < depth; ++level) {
		if (!sqstd_callstacklevelshown(level, depth)) {
			if (level == SQSTD_CALLSTACK_EDGE)  // once, where the left-out levels begin
				pf(v, "... %lld levels not shown ...\n", static_cast<long long>(depth - 2 * SQSTD_CALLSTACK_EDGE));
			continue;
		}
		sq_stackinfos(v, level, &si);
		pf(v, "*FUNCTION [%s()] %s line [%lld]\n", si.funcname ? si.funcname : "unknown",
		   si.source ? si.source : "unknown", static_cast<long long>(si.line));
	}
	pf(v, "\nLOCALS\n");
	// Level 0 is this handler itself (a native frame without locals), so the script frames nearest the
	// error are the ones shown.
	for (SQInteger level = 0; level < depth && level < SQSTD_LOCALS_LEVELS; ++level) {
		for (SQUnsignedInteger seq = 0;; ++seq) {
			const SQChar *name = sq_getlocal(v, static_cast<SQUnsignedInteger>(level), seq);
			if (!name) break;
			printLocal(pf, v, name);
			sq_pop(v, 1);
		}
	}
}

extern "C" void sqstd_seterrorhandlers(HSQUIRRELVM v) {
	sq_setcompilererrorhandler(v, auxCompilerError);
	sq_newclosure(v, auxPrintError, 0);
	sq_seterrorhandler(v);
}
