// The system library: environment, shell commands, time and files by name.
#include "sqstdsystem.h"

#include "sqstdstream_internal.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

const SQChar *stringArg(HSQUIRRELVM v, SQInteger idx) {
	const SQChar *s = "";
	sq_getstring(v, idx, &s);
	return s;
}

SQInteger sys_getenv(HSQUIRRELVM v) {
	const char *value = std::getenv(stringArg(v, 2));
	if (!value) return 0;
	sq_pushstring(v, value, -1);
	return 1;
}

// The raw status of the C library's system() (an exit code of 3 reads 768).
SQInteger sys_system(HSQUIRRELVM v) {
	std::fflush(nullptr);
	sq_pushinteger(v, std::system(stringArg(v, 2)));
	return 1;
}

// Processor time in seconds.
SQInteger sys_clock(HSQUIRRELVM v) {
	sq_pushfloat(v, static_cast<SQFloat>(std::clock()) / static_cast<SQFloat>(CLOCKS_PER_SEC));
	return 1;
}

SQInteger sys_time(HSQUIRRELVM v) {
	sq_pushinteger(v, static_cast<SQInteger>(std::time(nullptr)));
	return 1;
}

void setIntSlot(HSQUIRRELVM v, const SQChar *name, SQInteger value) {
	sq_pushstring(v, name, -1);
	sq_pushinteger(v, value);
	sq_rawset(v, -3);
}

// date([time [, format]]): the broken-down time as a table; format 'u' gives UTC, anything else local time.
SQInteger sys_date(HSQUIRRELVM v) {
	std::time_t t = std::time(nullptr);
	SQInteger format = 'l';
	if (sq_gettop(v) > 1) {
		SQInteger it = 0;
		sq_getinteger(v, 2, &it);
		t = static_cast<std::time_t>(it);
	}
	if (sq_gettop(v) > 2) sq_getinteger(v, 3, &format);
	std::tm parts{};
#ifdef _WIN32
	// The Windows C runtime's thread-safe forms take their arguments the other way round.
	const bool ok = (format == 'u' ? gmtime_s(&parts, &t) : localtime_s(&parts, &t)) == 0;
#else
	const bool ok = format == 'u' ? gmtime_r(&t, &parts) != nullptr : localtime_r(&t, &parts) != nullptr;
#endif
	if (!ok) return sq_throwerror(v, "crt api failure");
	sq_newtable(v);
	setIntSlot(v, "sec", parts.tm_sec);
	setIntSlot(v, "min", parts.tm_min);
	setIntSlot(v, "hour", parts.tm_hour);
	setIntSlot(v, "day", parts.tm_mday);
	setIntSlot(v, "month", parts.tm_mon);
	setIntSlot(v, "year", parts.tm_year + 1900);
	setIntSlot(v, "wday", parts.tm_wday);
	setIntSlot(v, "yday", parts.tm_yday);
	return 1;
}

SQInteger sys_remove(HSQUIRRELVM v) {
	if (std::remove(stringArg(v, 2)) != 0) return sq_throwerror(v, "remove() failed");
	return 0;
}

SQInteger sys_rename(HSQUIRRELVM v) {
	if (std::rename(stringArg(v, 2), stringArg(v, 3)) != 0) return sq_throwerror(v, "rename() failed");
	return 0;
}

const SQStdFunc kSystemFuncs[] = {
	{"getenv", sys_getenv, 2, ".s"}, {"system", sys_system, 2, ".s"}, {"clock", sys_clock, 0, nullptr},
	{"time", sys_time, 1, nullptr},  {"date", sys_date, -1, ".nn"},   {"remove", sys_remove, 2, ".s"},
	{"rename", sys_rename, 3, ".ss"},
};

} // namespace

extern "C" SQRESULT sqstd_register_systemlib(HSQUIRRELVM v) {
	for (const SQStdFunc &f : kSystemFuncs)
		if (SQ_FAILED(sqstdAddFunc(v, f))) return SQ_ERROR;
	return SQ_OK;
}
