// sq: runs a Squirrel script outside the game.
//   sq [options] script.nut [args...]   runs the script; args arrive in vargv as strings
//   sq                                   reads statements interactively from standard input
// print writes to standard output; errors go to standard error through the standard handlers.
// Exit code: the script's integer return value (or the integer given to suspend() in the main program, which
// ends it), 254 for a compile error or a script that cannot be read, 0 after an uncaught runtime error (the error is reported on standard
// error), as script authors' tools expect from the stand-alone interpreter.
#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"
#include "squirrel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kExitCompileError = 254;
constexpr int kExitRuntimeError = 0;
constexpr int kExitUsage = 253;
constexpr SQInteger kInitialStack = 1024;
// Memory a script may hold (strings, tables, arrays) unless -m says otherwise:
// generous for any real script, but a runaway one ends with "out of memory"
// instead of taking the machine's memory.
constexpr SQInteger kDefaultMemoryLimitMb = 2048;

void printOut(HSQUIRRELVM, const SQChar *fmt, ...) {
	va_list ap;
	va_start(ap, fmt);
	std::vfprintf(stdout, fmt, ap);
	va_end(ap);
}

void printErr(HSQUIRRELVM, const SQChar *fmt, ...) {
	std::fflush(stdout); // keep the order of interleaved output when both go to one terminal
	va_list ap;
	va_start(ap, fmt);
	std::vfprintf(stderr, fmt, ap);
	va_end(ap);
}

void usage() {
	std::fprintf(stderr,
	             "usage: sq [options] [script.nut [args...]]\n"
	             "  -d       compile with debug information\n"
	             "  -c       only compile the script (check its syntax)\n"
	             "  -m MB    memory the script may hold (default 2048; 0: no limit)\n"
	             "  -v       print the version and exit\n"
	             "  -h       print this help\n"
	             "without a script, sq reads statements from standard input;\n"
	             "a line starting with '=' prints the value of the expression after it;\n"
	             "locals last for one statement, so keep values in globals (name <- value).\n");
}

bool readFile(const char *path, std::string &out) {
	std::FILE *f = std::fopen(path, "rb");
	if (!f) return false;
	char buf[65536];
	size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
	const bool ok = !std::ferror(f);
	std::fclose(f);
	return ok;
}

HSQUIRRELVM openVm() {
	HSQUIRRELVM v = sq_open(kInitialStack);
	sq_setprintfunc(v, printOut, printErr);
	sqstd_seterrorhandlers(v);
	sq_pushroottable(v);
	sqstd_register_bloblib(v);
	sqstd_register_iolib(v);
	sqstd_register_systemlib(v);
	sqstd_register_mathlib(v);
	sqstd_register_stringlib(v);
	sq_pop(v, 1);
	return v;
}

int runScript(HSQUIRRELVM v, const char *path, int argc, char **argv, bool compileOnly) {
	std::string source;
	if (!readFile(path, source)) {
		// reported like a compile error, as script authors' tools expect
		std::printf("Error [cannot open the file]\n");
		return kExitCompileError;
	}
	// A first line starting with "#!" is kept as a comment ('#' starts one), so such scripts run as is.
	if (SQ_FAILED(sq_compilebuffer(v, source.data(), static_cast<SQInteger>(source.size()), path, SQTrue))) {
		// after the handler's line, the error text once more on standard output
		const SQChar *err = nullptr;
		sq_getlasterror(v);
		if (SQ_SUCCEEDED(sq_getstring(v, -1, &err))) std::printf("Error [%s]\n", err);
		sq_pop(v, 1);
		return kExitCompileError;
	}
	if (compileOnly) return 0;
	sq_pushroottable(v);
	for (int i = 0; i < argc; ++i) sq_pushstring(v, argv[i], -1);
	if (SQ_FAILED(sq_call(v, 1 + argc, SQTrue, SQTrue))) return kExitRuntimeError;
	int code = 0;
	if (sq_gettype(v, -1) == OT_INTEGER) {
		SQInteger r = 0;
		sq_getinteger(v, -1, &r);
		code = static_cast<int>(r);
	}
	return code;
}

// Nesting of brackets outside strings and comments, to know when an interactive statement is complete.
int bracketDepth(const std::string &s) {
	int depth = 0;
	char quote = 0;
	for (size_t i = 0; i < s.size(); ++i) {
		const char c = s[i];
		if (quote) {
			if (c == '\\' && quote != '@') ++i;
			else if (c == quote || (quote == '@' && c == '"')) quote = 0;
			continue;
		}
		if (c == '"' || c == '\'') quote = c;
		else if (c == '@' && i + 1 < s.size() && s[i + 1] == '"') quote = '@', ++i;
		else if (c == '{' || c == '(' || c == '[') ++depth;
		else if (c == '}' || c == ')' || c == ']') --depth;
		else if ((c == '/' && i + 1 < s.size() && s[i + 1] == '/') || c == '#') {
			while (i < s.size() && s[i] != '\n') ++i;
		}
	}
	return depth;
}

int interactive(HSQUIRRELVM v) {
	std::printf("%s\n", SQUIRREL_VERSION);
	std::string buffer;
	char line[4096];
	for (;;) {
		std::printf(buffer.empty() ? "sq> " : "... ");
		std::fflush(stdout);
		if (!std::fgets(line, sizeof line, stdin)) break;
		buffer += line;
		if (bracketDepth(buffer) > 0) continue;
		std::string code = buffer;
		buffer.clear();
		const bool printValue = !code.empty() && code[0] == '=';
		if (printValue) code = "return (" + code.substr(1) + ")";
		const SQInteger top = sq_gettop(v);
		if (SQ_SUCCEEDED(sq_compilebuffer(v, code.data(), static_cast<SQInteger>(code.size()), "interactive", SQTrue))) {
			sq_pushroottable(v);
			if (SQ_SUCCEEDED(sq_call(v, 1, printValue, SQTrue)) && printValue) {
				if (SQ_SUCCEEDED(sq_tostring(v, -1))) {
					const SQChar *s = nullptr;
					if (SQ_SUCCEEDED(sq_getstring(v, -1, &s))) std::printf("%s\n", s);
				}
			}
		}
		sq_settop(v, top);
	}
	std::printf("\n");
	return 0;
}

} // namespace

int main(int argc, char **argv) {
	bool compileOnly = false;
	SQInteger memoryLimitMb = kDefaultMemoryLimitMb;
	int arg = 1;
	for (; arg < argc && argv[arg][0] == '-' && argv[arg][1]; ++arg) {
		const char *opt = argv[arg];
		if (std::strcmp(opt, "-d") == 0) continue; // handled after the VM exists
		if (std::strcmp(opt, "-c") == 0) compileOnly = true;
		else if (std::strcmp(opt, "-m") == 0) {
			char *end = nullptr;
			const long long mb = arg + 1 < argc ? std::strtoll(argv[arg + 1], &end, 10) : -1;
			if (!end || *end || end == argv[arg + 1] || mb < 0 || mb > (1LL << 40)) {
				std::fprintf(stderr, "sq: -m needs a size in MB (0: no limit)\n");
				return kExitUsage;
			}
			memoryLimitMb = mb;
			++arg;
		}
		else if (std::strcmp(opt, "-v") == 0) {
			std::printf("%s\n", SQUIRREL_VERSION);
			return 0;
		} else if (std::strcmp(opt, "-h") == 0) {
			usage();
			return 0;
		} else {
			std::fprintf(stderr, "sq: unknown option '%s'\n", opt);
			usage();
			return kExitUsage;
		}
	}
	HSQUIRRELVM v = openVm();
	sq_setmemorylimit(v, memoryLimitMb << 20);
	for (int i = 1; i < arg; ++i)
		if (std::strcmp(argv[i], "-d") == 0) sq_enabledebuginfo(v, SQTrue);
	int code;
	if (arg < argc) code = runScript(v, argv[arg], argc - arg - 1, argv + arg + 1, compileOnly);
	else code = interactive(v);
	std::fflush(stdout);
	sq_close(v);
	return code;
}
