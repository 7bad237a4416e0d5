// Single-pass compiler from source text to register bytecode.
#include "sqlexer.h"
#include "sqopcodes.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

// Compiles script source in a single pass into function prototypes. Each prototype holds register
// bytecode, a literal pool, local-variable debug ranges and a table of statement lines. A
// recursive-descent parser pulls tokens from the lexer and describes each subexpression as a lazy
// Exp (a constant, local, pending instruction, indexed slot or name), which a consumer later
// forces into a register or a literal operand. Every function under compilation has a FuncState
// linked to its parent, with registers handed out stack-like through freereg above the active
// locals. Names resolve through that parent chain, creating free variables on the way. Any error
// throws SQCompileError, which sqCompile turns into a false result and the VM's last error.
constexpr int kMaxRegisters = 60000;
constexpr int kMaxOperand = 65535;  // largest literal or function index an instruction field holds
// Bounds the recursion depth counted by DepthGuard across Expression, PrefixedExp and Statement;
// input nested deeper raises a compile error.
constexpr int kMaxNesting = 200;

// How an Exp's value is held. EINT and EFLT carry the value inline. ELIT is a literal index and
// ELOCAL a local's register. ENONRELOC means the value already sits in register info. ERELOC is an
// emitted instruction at pc info whose destination field a is still unset. EINDEXED is an unread
// obj[key]. EOUTER is a free-variable index. ENAME is a name literal looked up at run time.
enum ExpKind { EVOID, ENULL, ETRUE, EFALSE, EINT, EFLT, ELIT, ELOCAL, ENONRELOC, ERELOC, EINDEXED, EOUTER, ENAME, EBASE };

// Lets constants become literal operands, lets reads fold into their destination register, and
// lets an l-value stay unread until it is known whether it is assigned.
struct Exp {
	ExpKind k = EVOID;
	SQInteger ival = 0;
	SQFloat fval = 0;
	int info = 0;    // register, literal index, pc, outer index
	int obj = 0;     // EINDEXED: object register
	int key = 0;     // EINDEXED: key register or literal
	bool keyk = false;
	bool isbase = false;  // EINDEXED on 'base': calls get the current 'this'
	bool iscall = false;  // ENONRELOC produced by a call (for tail calls)
	int callpc = -1;
};

// One entry per active local; its position in FuncState::locals is also its register.
struct LocalVar {
	SQObjectPtr name;
	int infoidx;  // index in the prototype's local infos, -1 for hidden
	// Set by ResolveVar when a nested function refers to this local; EndScope then emits OP_CLOSE.
	bool captured;
	bool written = false;  // assigned somewhere after its declaration (here or in a nested function)
	// Free variables of nested functions that capture this local directly: (prototype, free variable index).
	std::vector<std::pair<SQFunctionProto *, int>> capturers;
};

// Collects the pending break and continue jumps of one loop or switch. nactive and ntraps record
// the local and trap counts at entry, so a jump out can close and pop back to them.
struct LoopInfo {
	std::vector<int> breaks, continues;
	int nactive;
	int ntraps;
	bool isswitch;
};

// Compile-time state of one function. FuncStates are owned by Compiler::_allfs, so parent pointers
// stay valid until the whole compile ends.
struct FuncState {
	FuncState *parent = nullptr;
	SQObjectPtr protoobj;
	SQFunctionProto *proto = nullptr;
	std::vector<LocalVar> locals;
	// First unused register. Everything below it is an active local or a live temporary.
	int freereg = 0;
	// Maps non-float literal values to their index in the prototype's _literals, so that a
	// repeated literal is stored once. littableobj holds a reference that keeps the table alive.
	SQTable *littable = nullptr;
	SQObjectPtr littableobj;
	std::unordered_map<uint32_t, int> floatlits;  // by bit pattern, so that 0.0 and -0.0 stay apart
	std::vector<LoopInfo> loops;
	// Number of try blocks open around the code being compiled. return, break and continue use it
	// to pop the traps they leave.
	int ntraps = 0;
};

struct Compiler {
	SQVM *_vm;
	SQSharedState *_ss;
	SQLexer _lex;
	// The one-token lookahead; Lex advances it.
	SQInteger _token = 0;
	FuncState *_fs = nullptr;
	SQObjectPtr _sourcename;
	int _depth = 0;
	SQInteger _stmtline = 0;  // instructions carry the line on which their statement starts
	SQInteger _laststmtline = 0;  // line of the statement started last: the implicit return at a body's end has it
	// Owns every FuncState created during the compile, including those of finished nested
	// functions.
	std::vector<std::unique_ptr<FuncState>> _allfs;

	Compiler(SQVM *v) : _vm(v), _ss(v->_sharedstate) {}

	// Formats into a 256-byte buffer, so longer messages are cut short, and throws. The whole
	// compile unwinds to sqCompile.
	[[noreturn]] void Error(const char *fmt, ...) {
		char buf[256];
		va_list ap;
		va_start(ap, fmt);
		vsnprintf(buf, sizeof buf, fmt, ap);
		va_end(ap);
		throw SQCompileError{buf};
	}

	void Lex() { _token = _lex.Lex(); }

	// Raises an error if the current token is not tok, then advances. Token codes above 255 are
	// named through Tok2Str; lower codes are single characters.
	void Expect(SQInteger tok) {
		if (_token != tok) {
			// An identifier is accepted where TK_CONSTRUCTOR is expected.
			if (tok == TK_CONSTRUCTOR && _token == TK_IDENTIFIER) {
			} else if (tok > 255) Error("expected '%s'", SQLexer::Tok2Str(tok));
			else Error("expected '%c'", (int)tok);
		}
		Lex();
	}

	SQObjectPtr ExpectIdent() {
		if (_token != TK_IDENTIFIER) Error("expected '%s'", "IDENTIFIER");
		// The string is interned before Lex, which replaces _svalue with the next token's text.
		SQObjectPtr s = _ss->Str(_lex._svalue);
		Lex();
		return s;
	}

	// A newline before the current token also ends a statement, so semicolons are optional at line
	// ends.
	bool IsEndOfStatement() { return _lex._prevtoken == '\n' || _token == 0 || _token == '}' || _token == ';'; }
	void OptionalSemicolon() {
		if (_token == ';') { Lex(); return; }
		if (!IsEndOfStatement()) Error("end of statement expected (; or lf)");
	}

	// ------------------------------------------------------------ emission
	int pc() { return (int)_fs->proto->_code.size(); }
	// Appends an instruction and a matching line entry, so _code and _lines always have the same
	// length. Returns the new instruction's pc. Operands are cut to 16 bits, which is why callers
	// check kMaxRegisters and kMaxOperand first. The line is the current statement's line, or the
	// last token's line outside a statement.
	int Emit(SQOpcode op, int a = 0, int b = 0, int c = 0, int k = 0) {
		SQInstruction i;
		i.op = op;
		i.k = (uint8_t)k;
		i.a = (uint16_t)a;
		i.b = (uint16_t)b;
		i.c = (uint16_t)c;
		_fs->proto->_code.push_back(i);
		_fs->proto->_lines.push_back((SQInt32)(_stmtline > 0 ? _stmtline : _lex._lasttokenline));
		return pc() - 1;
	}
	// Same as Emit, but a signed wide sbx field takes the place of b and c; jumps and constant
	// loads use it.
	int EmitSBX(SQOpcode op, int a, int32_t sbx, int k = 0) {
		SQInstruction i;
		i.op = op;
		i.k = (uint8_t)k;
		i.a = (uint16_t)a;
		i.sbx = sbx;
		_fs->proto->_code.push_back(i);
		_fs->proto->_lines.push_back((SQInt32)(_stmtline > 0 ? _stmtline : _lex._lasttokenline));
		return pc() - 1;
	}
	int EmitJump(SQOpcode op, int a = 0) { return EmitSBX(op, a, 0); }
	// Offsets are relative to the instruction after the jump: a jump at pc 10 aimed at 15 gets sbx
	// 4.
	void PatchTo(int jpc, int target) { _fs->proto->_code[jpc].sbx = target - (jpc + 1); }
	void PatchHere(int jpc) { PatchTo(jpc, pc()); }
	// The offset is taken from the pc the new jump will occupy. With top 3 and pc 9 it is 3 - 10 =
	// -7.
	void EmitJumpBack(int target) { EmitSBX(OP_JMP, 0, target - (pc() + 1)); }

	// Returns the pool index of o, adding o on first use. Floats are deduplicated through
	// floatlits and other values through littable. Both record n, the index o is about to get,
	// before the push.
	int Literal(const SQObjectPtr &o) {
		int n = (int)_fs->proto->_literals.size();
		if (_sqtype(o) == OT_FLOAT) {
			uint32_t bits;
			SQFloat f = _float(o);
			std::memcpy(&bits, &f, sizeof bits);
			auto [it, added] = _fs->floatlits.emplace(bits, n);
			if (!added) return it->second;
		} else {
			SQObjectPtr idx;
			if (_fs->littable->Get(o, idx)) return (int)_integer(idx);
			_fs->littable->NewSlot(o, SQObjectPtr((SQInteger)n));
		}
		if (n == INT32_MAX) Error("internal compiler error: too many literals");
		_fs->proto->_literals.push_back(o);
		return n;
	}
	// A literal that an instruction names in one of its 16-bit operand fields.
	int OperandLiteral(const SQObjectPtr &o) {
		int n = Literal(o);
		// Larger indexes still work for OP_LOADK, whose sbx field holds them, but not in a 16-bit
		// b or c.
		if (n > kMaxOperand) Error("internal compiler error: too many literals");
		return n;
	}
	int StrLit(const SQChar *s) { return Literal(_ss->Str(s)); }

	// ------------------------------------------------------------ registers
	int nactive() { return (int)_fs->locals.size(); }
	// Raises freereg and keeps _stacksize at the highest value freereg has reached: freereg 3 plus
	// Reserve(2) gives 5 and a stack size of at least 5.
	void Reserve(int n) {
		_fs->freereg += n;
		if (_fs->freereg > kMaxRegisters) Error("internal compiler error: too many locals");
		if (_fs->freereg > _fs->proto->_stacksize) _fs->proto->_stacksize = _fs->freereg;
	}
	// Frees only the topmost temporary: the register must lie above the locals and directly under
	// freereg, otherwise nothing changes. Temporaries must therefore be freed in the reverse of
	// their allocation order, as with key before obj.
	void FreeReg(int r) {
		if (r >= nactive() && r == _fs->freereg - 1) _fs->freereg--;
	}
	void FreeExp(Exp &e) {
		if (e.k == ENONRELOC) FreeReg(e.info);
	}
	// The new local takes register nactive(); callers usually put its value there first with
	// ToExactReg. Hidden locals get no debug record, and ResolveVar skips them, so scripts cannot
	// name them.
	int DeclareLocal(const SQObjectPtr &name, bool hidden = false) {
		int reg = nactive();
		LocalVar lv;
		lv.name = name;
		lv.captured = false;
		lv.infoidx = -1;
		if (!hidden) {
			SQLocalVarInfo li;
			li._name = name;
			li._pos = reg;
			li._start_op = pc();
			li._end_op = -1;
			lv.infoidx = (int)_fs->proto->_localvarinfos.size();
			_fs->proto->_localvarinfos.push_back(li);
		}
		_fs->locals.push_back(lv);
		if (_fs->freereg < nactive()) Reserve(nactive() - _fs->freereg);
		return reg;
	}
	// Records that the variable e names is assigned after its declaration.
	void MarkWritten(const Exp &e) {
		if (e.k == ELOCAL) {
			_fs->locals[e.info].written = true;
			return;
		}
		if (e.k != EOUTER) return;
		// follow the free variable up to the local it comes from
		FuncState *fs = _fs;
		int idx = e.info;
		// A free variable not taken straight from a parent local names one of the parent's own
		// free variables, so the walk repeats one level up until it reaches a local.
		while (fs && fs->parent) {
			const SQOuterVarInfo &ov = fs->proto->_outervalues[idx];
			if (ov._fromlocal) {
				fs->parent->locals[ov._src].written = true;
				return;
			}
			idx = (int)ov._src;
			fs = fs->parent;
		}
	}

	// Ends locals above n; emits a close when one of them was captured by a closure. A captured local
	// that is never assigned after its declaration holds one value for the whole life of every closure
	// that captures it, so those closures copy the value instead of sharing a free-variable cell.
	void EndScope(int n, bool emitclose = true) {
		bool captured = false;
		while (nactive() > n) {
			LocalVar &lv = _fs->locals.back();
			if (lv.captured) captured = true;
			if (lv.captured && !lv.written)
				for (auto &c : lv.capturers) c.first->_outervalues[c.second]._byvalue = true;
			// The debug range of the local ends at the current pc, so it covers the instructions
			// from its declaration up to here.
			if (lv.infoidx >= 0) _fs->proto->_localvarinfos[lv.infoidx]._end_op = pc();
			_fs->locals.pop_back();
		}
		// OP_CLOSE gets the first ended register and is emitted at most once, however many ended
		// locals were captured.
		if (captured && emitclose) Emit(OP_CLOSE, n);
		// Temporaries go too: after a scope ends, the next free register is right above the
		// remaining locals.
		_fs->freereg = nactive();
	}
	bool AnyCapturedAbove(int n) {
		for (int i = n; i < nactive(); i++)
			if (_fs->locals[i].captured) return true;
		return false;
	}

	// ------------------------------------------------------------ expressions to registers
	void Discharge(Exp &e) {
		switch (e.k) {
		case ELOCAL: e.k = ENONRELOC; break;
		case EINDEXED: {
			// The key register was allocated after the object register, so it is freed first.
			if (!e.keyk) FreeReg(e.key);
			FreeReg(e.obj);
			e.info = Emit(OP_GET, 0, e.obj, e.key, e.keyk ? 2 : 0);
			e.k = ERELOC;
			break;
		}
		case EOUTER: e.info = Emit(OP_GETOUTER, 0, e.info); e.k = ERELOC; break;
		case ENAME: e.info = Emit(OP_GETNAME, 0, e.info); e.k = ERELOC; break;
		case EBASE: e.info = Emit(OP_GETBASE, 0); e.k = ERELOC; break;
		default: break;
		}
	}
	// Places any value in reg. A pending instruction gets reg patched into its a field instead of
	// being followed by a move. Integers within 32 bits load as OP_LOADINT immediates; a value
	// such as 1 << 40 goes through the literal pool and OP_LOADK.
	void ToReg(Exp &e, int reg) {
		Discharge(e);
		switch (e.k) {
		// Operand b is how many consecutive registers get null; the foreach setup clears three at
		// once.
		case ENULL: Emit(OP_LOADNULL, reg, 1); break;
		case ETRUE: Emit(OP_LOADBOOL, reg, 1); break;
		case EFALSE: Emit(OP_LOADBOOL, reg, 0); break;
		case EINT:
			if (e.ival >= INT32_MIN && e.ival <= INT32_MAX) EmitSBX(OP_LOADINT, reg, (int32_t)e.ival);
			else EmitSBX(OP_LOADK, reg, Literal(SQObjectPtr(e.ival)));
			break;
		case EFLT: EmitSBX(OP_LOADK, reg, Literal(SQObjectPtr(e.fval))); break;
		case ELIT: EmitSBX(OP_LOADK, reg, e.info); break;
		case ERELOC: _fs->proto->_code[e.info].a = (uint16_t)reg; break;
		case ENONRELOC:
			if (e.info != reg) Emit(OP_MOVE, reg, e.info);
			break;
		case EVOID: Emit(OP_LOADNULL, reg, 1); break;
		default: break;
		}
		e.k = ENONRELOC;
		e.info = reg;
	}
	// Evaluates e for its side effects only; a pending destination gets a scratch register.
	void DiscardExp(Exp &e) {
		Discharge(e);
		if (e.k == ERELOC) ToNextReg(e);
		FreeExp(e);
	}
	// The value's own temporary is freed first, so the fresh register can be the same one: a
	// temporary in register 5 at the top lands back in 5 with no move.
	int ToNextReg(Exp &e) {
		Discharge(e);
		FreeExp(e);
		int r = _fs->freereg;
		Reserve(1);
		ToReg(e, r);
		return r;
	}
	// A value already in a register, including a local, is used in place.
	int ToAnyReg(Exp &e) {
		Discharge(e);
		if (e.k == ENONRELOC) return e.info;
		return ToNextReg(e);
	}
	// Materializes e into exactly register r, dropping temporaries above it.
	void ToExactReg(Exp &e, int r) {
		Discharge(e);
		FreeExp(e);
		if (r + 1 > kMaxRegisters) Error("internal compiler error: too many locals");
		ToReg(e, r);
		// freereg becomes r + 1 whatever it was before. This lines call arguments, default values
		// and new locals up in consecutive registers.
		_fs->freereg = r + 1;
		if (_fs->freereg > _fs->proto->_stacksize) _fs->proto->_stacksize = _fs->freereg;
	}
	// Register or literal operand; sets isk for literals.
	int ToRK(Exp &e, bool &isk) {
		isk = false;
		int lit;
		switch (e.k) {
		// Numeric constants become literal operands, so x + 1 names the literal 1 directly rather
		// than loading it first.
		case EINT: lit = Literal(SQObjectPtr(e.ival)); break;
		case EFLT: lit = Literal(SQObjectPtr(e.fval)); break;
		case ELIT: lit = e.info; break;
		default: return ToAnyReg(e);
		}
		if (lit > kMaxOperand) {  // past what an operand field holds: load it into a register
			e.k = ELIT;
			e.info = lit;
			return ToAnyReg(e);
		}
		isk = true;
		return lit;
	}

	// The table of statement lines behind GetFrameLine and the debug hook's line events: one entry where
	// a statement starts a new line, and one at the closing return with the line where the function's
	// text ends (its closing brace, or the end of the script). Lambdas have none.
	void AddStmtLine(SQInteger line, bool quiet = false) {
		auto &sl = _fs->proto->_stmtlines;
		// A later statement on the same line adds no entry. A statement that is not quiet clears
		// the quiet flag of the entry, so a line that starts with a block is still reported once a
		// real statement shares it.
		if (!sl.empty() && sl.back().line == line) {
			if (!quiet) sl.back().quiet = false;
			return;
		}
		sl.push_back({(SQInt32)line, (SQInt32)pc(), quiet});
	}
	void AddEndLine(SQInteger line) { AddStmtLine(line); }

	// ------------------------------------------------------------ expression parsing
	struct DepthGuard {
		Compiler *c;
		DepthGuard(Compiler *cc) : c(cc) {
			if (++c->_depth > kMaxNesting) c->Error("expression too deeply nested");
		}
		~DepthGuard() { c->_depth--; }
	};

	// The target is parsed by Ternary before the operator is seen. Its object and key registers
	// stay reserved while the right side compiles. The recursion makes a = b = c assign c to b
	// first.
	void Expression(Exp &e) {
		DepthGuard g(this);
		Ternary(e);
		switch (_token) {
		case '=': case TK_NEWSLOT: case TK_PLUSEQ: case TK_MINUSEQ: case TK_MULEQ: case TK_DIVEQ: case TK_MODEQ: {
			SQInteger op = _token;
			if (e.k == EBASE) Error("'base' cannot be modified");
			if (e.k != ELOCAL && e.k != EOUTER && e.k != EINDEXED && e.k != ENAME) Error("can't assign expression");
			Lex();
			Exp v;
			Expression(v);
			// a new slot on a local is refused once the value is read (an error in the value comes first)
			if (op == TK_NEWSLOT && (e.k == ELOCAL || e.k == EOUTER)) Error("can't 'create' a local slot");
			Assign(e, v, op);
			break;
		}
		}
	}

	// Only the five compound tokens reach this function. Any other token maps to OP_MOD, which is
	// also TK_MODEQ's opcode.
	static SQOpcode CompoundOp(SQInteger op) {
		switch (op) {
		case TK_PLUSEQ: return OP_ADD;
		case TK_MINUSEQ: return OP_SUB;
		case TK_MULEQ: return OP_MUL;
		case TK_DIVEQ: return OP_DIV;
		default: return OP_MOD;
		}
	}

	// Stores v into target e; e becomes the assigned value.
	void Assign(Exp &e, Exp &v, SQInteger op) {
		MarkWritten(e);
		switch (e.k) {
		case ELOCAL: {
			int reg = e.info;
			// A plain store into a local writes straight into its register, often by patching a
			// pending instruction's destination.
			if (op == '=') ToReg(v, reg);
			else {
				bool k;
				int rk = ToRK(v, k);
				FreeExp(v);
				// A compound assignment to a local updates its register in place: reg = reg op
				// operand.
				Emit(CompoundOp(op), reg, reg, rk, k ? 2 : 0);
			}
			e.k = ENONRELOC;
			e.info = reg;
			break;
		}
		case EOUTER: {
			int idx = e.info;
			int r;
			if (op == '=') r = ToAnyReg(v);
			else {
				bool k;
				int rk = ToRK(v, k);
				// A compound assignment to a free variable reads it into a temporary, combines,
				// then stores the temporary back.
				r = _fs->freereg;
				Reserve(1);
				Emit(OP_GETOUTER, r, idx);
				Emit(CompoundOp(op), r, r, rk, k ? 2 : 0);
			}
			Emit(OP_SETOUTER, idx, r);
			e.k = ENONRELOC;
			e.info = r;
			break;
		}
		case ENAME: {
			int lit = e.info;
			// A new slot by bare name is emitted with object 0 and flag 1 marking the name operand
			// as a literal. When the value was a constant, the result keeps the constant form, so
			// later uses can take it as a literal operand.
			if (op == TK_NEWSLOT) {
				bool k;
				int rk = ToRK(v, k);
				Emit(OP_NEWSLOT, 0, lit, rk, 1 | (k ? 2 : 0));
				if (k) { e.k = ELIT; e.info = rk; if (v.k == EINT) { e.k = EINT; e.ival = v.ival; } if (v.k == EFLT) { e.k = EFLT; e.fval = v.fval; } }
				else { e.k = ENONRELOC; e.info = rk; }
				break;
			}
			int r;
			if (op == '=') r = ToAnyReg(v);
			else {
				bool k;
				int rk = ToRK(v, k);
				r = _fs->freereg;
				Reserve(1);
				Emit(OP_GETNAME, r, lit);
				Emit(CompoundOp(op), r, r, rk, k ? 2 : 0);
			}
			Emit(OP_SETNAME, 0, r, lit);
			e.k = ENONRELOC;
			e.info = r;
			break;
		}
		case EINDEXED: {
			int obj = e.obj, key = e.key;
			bool keyk = e.keyk;
			int r;
			if (op == '=' || op == TK_NEWSLOT) r = ToAnyReg(v);
			else {
				bool k;
				int rk = ToRK(v, k);
				r = _fs->freereg;
				Reserve(1);
				Emit(OP_GET, r, obj, key, keyk ? 2 : 0);
				Emit(CompoundOp(op), r, r, rk, k ? 2 : 0);
			}
			// Here flag 1 marks the key, which sits in field b, as a literal. In OP_GET the key
			// sits in field c and is flagged with 2.
			Emit(op == TK_NEWSLOT ? OP_NEWSLOT : OP_SET, obj, key, r, keyk ? 1 : 0);
			e.k = ENONRELOC;
			e.info = r;
			break;
		}
		default: Error("can't assign expression");
		}
	}

	// Both branches are forced into the same register r, so the result has one home whichever
	// branch runs. The layout is: condition, JZ to the else branch, then-value, JMP to the end,
	// else-value.
	void Ternary(Exp &e) {
		LogicalOr(e);
		if (_token != '?') return;
		Lex();
		int cr = ToAnyReg(e);
		FreeExp(e);
		int jf = EmitJump(OP_JZ, cr);
		int r = _fs->freereg;
		Reserve(1);
		Exp a;
		Expression(a);
		ToExactReg(a, r);
		int jend = EmitJump(OP_JMP);
		Expect(':');
		PatchHere(jf);
		Exp b;
		Expression(b);
		ToExactReg(b, r);
		PatchHere(jend);
		e.k = ENONRELOC;
		e.info = r;
	}

	// The left value goes to register r. Its jump (JNZ for ||, JZ for &&) skips the right side and
	// leaves the deciding operand as the result, so the result is an operand's value, not a forced
	// boolean. Otherwise the right side overwrites r. The right operand of || is parsed at &&
	// level and that of && at | level.
	void Logical(Exp &e, bool isor) {
		int r = ToNextReg(e);
		int j = EmitJump(isor ? OP_JNZ : OP_JZ, r);
		Exp b;
		if (isor) LogicalAnd(b);
		else BitOr(b);
		ToExactReg(b, r);
		PatchHere(j);
		e.k = ENONRELOC;
		e.info = r;
	}
	void LogicalOr(Exp &e) {
		LogicalAnd(e);
		while (_token == TK_OR) {
			Lex();
			Logical(e, true);
		}
	}
	void LogicalAnd(Exp &e) {
		BitOr(e);
		while (_token == TK_AND) {
			Lex();
			Logical(e, false);
		}
	}

	// The left operand is placed before the right one is parsed, so the left's register lies below
	// the right's. They are freed right first to keep FreeReg's top-down order. Flags 1 and 2 mark
	// operands b and c as literal indexes. The result stays ERELOC so its destination can be
	// chosen later.
	void BinOp(SQOpcode op, Exp &e, void (Compiler::*next)(Exp &)) {
		bool k1, k2;
		int o1 = ToRK(e, k1);
		Exp e2;
		(this->*next)(e2);
		int o2 = ToRK(e2, k2);
		if (!k2) FreeExp(e2);
		if (!k1) FreeExp(e);
		e.k = ERELOC;
		e.info = Emit(op, 0, o1, o2, (k1 ? 1 : 0) | (k2 ? 2 : 0));
	}
	// Binary precedence rises down this chain: |, ^, &, equality, comparison (with in and
	// instanceof), shifts, additive, multiplicative, then prefix operators.
	void BitOr(Exp &e) {
		BitXor(e);
		while (_token == '|') { Lex(); BinOp(OP_BOR, e, &Compiler::BitXor); }
	}
	void BitXor(Exp &e) {
		BitAnd(e);
		while (_token == '^') { Lex(); BinOp(OP_BXOR, e, &Compiler::BitAnd); }
	}
	void BitAnd(Exp &e) {
		EqExp(e);
		while (_token == '&') { Lex(); BinOp(OP_BAND, e, &Compiler::EqExp); }
	}
	void EqExp(Exp &e) {
		CompExp(e);
		for (;;) {
			switch (_token) {
			case TK_EQ: Lex(); BinOp(OP_EQ, e, &Compiler::CompExp); break;
			case TK_NE: Lex(); BinOp(OP_NE, e, &Compiler::CompExp); break;
			case TK_3WAYSCMP: Lex(); BinOp(OP_CMP3, e, &Compiler::CompExp); break;
			default: return;
			}
		}
	}
	void CompExp(Exp &e) {
		ShiftExp(e);
		for (;;) {
			switch (_token) {
			case '<': Lex(); BinOp(OP_LT, e, &Compiler::ShiftExp); break;
			case '>': Lex(); BinOp(OP_GT, e, &Compiler::ShiftExp); break;
			case TK_LE: Lex(); BinOp(OP_LE, e, &Compiler::ShiftExp); break;
			case TK_GE: Lex(); BinOp(OP_GE, e, &Compiler::ShiftExp); break;
			case TK_IN: Lex(); BinOp(OP_IN, e, &Compiler::ShiftExp); break;
			case TK_INSTANCEOF: Lex(); BinOp(OP_INSTANCEOF, e, &Compiler::ShiftExp); break;
			default: return;
			}
		}
	}
	void ShiftExp(Exp &e) {
		PlusExp(e);
		for (;;) {
			switch (_token) {
			case TK_SHIFTL: Lex(); BinOp(OP_SHL, e, &Compiler::PlusExp); break;
			case TK_SHIFTR: Lex(); BinOp(OP_SHR, e, &Compiler::PlusExp); break;
			case TK_USHIFTR: Lex(); BinOp(OP_USHR, e, &Compiler::PlusExp); break;
			default: return;
			}
		}
	}
	void PlusExp(Exp &e) {
		MulExp(e);
		for (;;) {
			switch (_token) {
			case '+': Lex(); BinOp(OP_ADD, e, &Compiler::MulExp); break;
			case '-': Lex(); BinOp(OP_SUB, e, &Compiler::MulExp); break;
			default: return;
			}
		}
	}
	void MulExp(Exp &e) {
		PrefixedExp(e);
		for (;;) {
			switch (_token) {
			case '*': Lex(); BinOp(OP_MUL, e, &Compiler::PrefixedExp); break;
			case '/': Lex(); BinOp(OP_DIV, e, &Compiler::PrefixedExp); break;
			case '%': Lex(); BinOp(OP_MOD, e, &Compiler::PrefixedExp); break;
			default: return;
			}
		}
	}

	void UnaryOp(SQOpcode op, Exp &e) {
		int r = ToAnyReg(e);
		FreeExp(e);
		// The operand register is freed before the emit, so the result may later be placed into
		// that same register.
		e.info = Emit(op, 0, r);
		e.k = ERELOC;
	}

	// prefix operators
	void PrefixedExp(Exp &e) {
		DepthGuard g(this);
		switch (_token) {
		case '-':
			Lex();
			PrefixedExp(e);
			// Negating a constant is folded at compile time. Integer negation goes through
			// unsigned arithmetic, so the most negative value wraps rather than overflowing the
			// signed type.
			if (e.k == EINT) e.ival = (SQInteger)(0ULL - (SQUnsignedInteger)e.ival);
			else if (e.k == EFLT) e.fval = -e.fval;
			else UnaryOp(OP_NEG, e);
			return;
		case '!': Lex(); PrefixedExp(e); UnaryOp(OP_NOT, e); return;
		case '~': Lex(); PrefixedExp(e); UnaryOp(OP_BNOT, e); return;
		case TK_TYPEOF: Lex(); PrefixedExp(e); UnaryOp(OP_TYPEOF, e); return;
		case TK_CLONE: Lex(); PrefixedExp(e); UnaryOp(OP_CLONE, e); return;
		case TK_RESUME: Lex(); PrefixedExp(e); UnaryOp(OP_RESUME, e); return;
		case TK_DELETE: {
			Lex();
			PrefixedExp(e);
			if (e.k == ELOCAL || e.k == EOUTER) Error("cannot delete an (outer) local");
			if (e.k == ENAME) {
				// Deleting a bare name emits the name literal in c with flag 2 and object operand
				// 0.
				e.info = Emit(OP_DELETE, 0, 0, e.info, 2);
				e.k = ERELOC;
				return;
			}
			if (e.k != EINDEXED) Error("can't delete an expression");
			if (!e.keyk) FreeReg(e.key);
			FreeReg(e.obj);
			e.info = Emit(OP_DELETE, 0, e.obj, e.key, e.keyk ? 2 : 0);
			e.k = ERELOC;
			return;
		}
		case TK_PLUSPLUS:
		case TK_MINUSMINUS: {
			int delta = _token == TK_PLUSPLUS ? 1 : -1;
			Lex();
			PrefixedExp(e);
			IncDec(e, delta, true);
			return;
		}
		default: PostfixExp(e);
		}
	}

	void IncDec(Exp &e, int delta, bool prefix) {
		MarkWritten(e);
		switch (e.k) {
		case ELOCAL: {
			int reg = e.info;
			if (prefix) {
				// The delta travels in c as a 16-bit two's-complement value: -1 is stored as
				// 65535.
				Emit(OP_INC, reg, reg, (uint16_t)(int16_t)delta);
				e.k = ENONRELOC;
				e.info = reg;
			} else {
				// Postfix on a local copies the old value into a new temporary before incrementing
				// in place. With i at 4, i++ yields 4 while i becomes 5.
				int r = _fs->freereg;
				Reserve(1);
				Emit(OP_MOVE, r, reg);
				Emit(OP_INC, reg, reg, (uint16_t)(int16_t)delta);
				e.k = ENONRELOC;
				e.info = r;
			}
			return;
		}
		// For slots the current value is read into r without freeing the target's registers,
		// because the store still needs them. Prefix increments r itself. Postfix writes the new
		// value into a second register nr and stores that, so r keeps the old value as the result
		// and nr is then freed.
		case EOUTER: case ENAME: case EINDEXED: {
			Exp target = e;
			// read the current value without freeing the target's registers
			int r = _fs->freereg;
			Reserve(1);
			if (e.k == EOUTER) Emit(OP_GETOUTER, r, e.info);
			else if (e.k == ENAME) Emit(OP_GETNAME, r, e.info);
			else Emit(OP_GET, r, e.obj, e.key, e.keyk ? 2 : 0);
			int nr = r;
			if (!prefix) {
				nr = _fs->freereg;
				Reserve(1);
			}
			Emit(OP_INC, nr, r, (uint16_t)(int16_t)delta);
			if (target.k == EOUTER) Emit(OP_SETOUTER, target.info, nr);
			else if (target.k == ENAME) Emit(OP_SETNAME, 0, nr, target.info);
			else Emit(OP_SET, target.obj, target.key, nr, target.keyk ? 1 : 0);
			e.k = ENONRELOC;
			e.info = r;
			if (!prefix) FreeReg(nr);
			return;
		}
		default: Error("can't '++' or '--' an expression");
		}
	}

	// The object is forced into a register; the key stays a literal operand when it can.
	void MakeIndexed(Exp &e, Exp &key, bool isbase) {
		int obj = ToAnyReg(e);
		bool k;
		int kr = ToRK(key, k);
		e.k = EINDEXED;
		e.obj = obj;
		e.key = kr;
		e.keyk = k;
		e.isbase = isbase;
	}

	// Applies member access, indexing, postfix ++/-- and calls left to right onto the primary
	// expression, so a.b(c)[d] is handled in one loop.
	void PostfixExp(Exp &e) {
		PrimaryExp(e);
		for (;;) {
			switch (_token) {
			case '.': {
				Lex();
				SQObjectPtr name;
				if (_token == TK_CONSTRUCTOR) { name = _ss->_constructorname; Lex(); }
				else name = ExpectIdent();
				// Member access on an enum constant table is resolved at compile time: E.A becomes
				// the stored constant, and an unknown member is an error.
				if (e.k == ELIT && _sqtype(_fs->proto->_literals[e.info]) == OT_TABLE && _isenum) {
					SQObjectPtr v;
					if (!_table(_fs->proto->_literals[e.info])->Get(name, v))
						Error("invalid constant [%s.%s]", _enumname.c_str(), _stringval(name));
					_isenum = false;
					ConstToExp(v, e);
					break;
				}
				_isenum = false;
				bool isbase = e.k == EBASE;
				Exp key;
				key.k = ELIT;
				key.info = Literal(name);
				MakeIndexed(e, key, isbase);
				break;
			}
			case '[': {
				// an index on the next line is refused rather than read as a new statement or slot
				if (_lex._prevtoken == '\n') Error("cannot brake deref/or comma needed after [exp]=exp slot declaration");
				_isenum = false;
				Lex();
				bool isbase = e.k == EBASE;
				int obj = ToAnyReg(e);
				Exp key;
				Expression(key);
				Expect(']');
				e.k = ENONRELOC;
				e.info = obj;
				bool k;
				int kr = ToRK(key, k);
				e.k = EINDEXED;
				e.obj = obj;
				e.key = kr;
				e.keyk = k;
				e.isbase = isbase;
				break;
			}
			case TK_PLUSPLUS:
			case TK_MINUSMINUS: {
				// A ++ or -- that starts a new line is left for the next statement rather than
				// taken as postfix.
				if (IsEndOfStatement()) return;
				int delta = _token == TK_PLUSPLUS ? 1 : -1;
				Lex();
				IncDec(e, delta, false);
				return;
			}
			case '(': {
				_isenum = false;
				Lex();
				int base;
				// For a method call, OP_PREPCALL loads the function into base and the object into
				// base + 1, so the callee receives that object as this. Calls through base take
				// the other branch.
				if (e.k == EINDEXED && !e.isbase) {
					int obj = e.obj, key = e.key;
					bool keyk = e.keyk;
					if (!keyk) FreeReg(key);
					FreeReg(obj);
					base = _fs->freereg;
					Reserve(2);
					Emit(OP_PREPCALL, base, obj, key, keyk ? 2 : 0);
				} else {
					base = ToNextReg(e);
					Reserve(1);
					// For any other callee, register 0 (the caller's this) is copied in as the
					// receiver.
					Emit(OP_MOVE, base + 1, 0);
				}
				// nargs counts the receiver too: f(a, b) calls with 3.
				int nargs = 1;
				while (_token != ')') {
					Exp a;
					Expression(a);
					ToExactReg(a, base + 1 + nargs);
					nargs++;
					if (_token == ',') {  // the comma between arguments may be left out
						Lex();
						if (_token == ')') Error("expression expected, found ')'");
					}
				}
				Lex();
				// The call result lands in base, and freereg drops back to base + 1, releasing the
				// arguments. iscall and callpc let a return mark the call as a tail call when it
				// is still the last instruction emitted.
				int cpc = Emit(OP_CALL, base, base, nargs);
				_fs->freereg = base + 1;
				e.k = ENONRELOC;
				e.info = base;
				e.iscall = true;
				e.callpc = cpc;
				break;
			}
			default: return;
			}
		}
	}

	// Set when an enum name was just read and consumed by the following '.'. Other postfix
	// operations clear it.
	bool _isenum = false;
	std::string _enumname;

	// Scalar constants are carried inline; strings and tables go through the literal pool.
	void ConstToExp(const SQObjectPtr &v, Exp &e) {
		switch (_sqtype(v)) {
		case OT_INTEGER: e.k = EINT; e.ival = _integer(v); break;
		case OT_FLOAT: e.k = EFLT; e.fval = _float(v); break;
		case OT_BOOL: e.k = _integer(v) ? ETRUE : EFALSE; break;
		case OT_NULL: e.k = ENULL; break;
		default: e.k = ELIT; e.info = Literal(v); break;
		}
	}

	// Looks a name up as a local or free variable of fs, capturing through enclosing functions.
	bool ResolveVar(FuncState *fs, const SQObjectPtr &name, Exp &e) {
		for (int i = (int)fs->locals.size() - 1; i >= 0; i--) {
			// Searching from the newest local lets an inner declaration shadow an outer one of the
			// same name.
			if (_string(fs->locals[i].name) == _string(name) && fs->locals[i].infoidx >= 0) {
				e.k = ELOCAL;
				e.info = i;
				return true;
			}
		}
		auto &ov = fs->proto->_outervalues;
		for (size_t i = 0; i < ov.size(); i++)
			if (_string(ov[i]._name) == _string(name)) {
				e.k = EOUTER;
				e.info = (int)i;
				return true;
			}
		// A miss in the outermost function returns false; PrimaryExp then tries constants and
		// finally a run-time name lookup.
		if (!fs->parent) return false;
		Exp pe;
		if (!ResolveVar(fs->parent, name, pe)) return false;
		SQOuterVarInfo oi;
		oi._name = name;
		// A function keeps at most one free variable per name, because the loop above reuses an
		// existing one. A capture of a parent local is marked on that local and recorded, so that
		// EndScope can set _byvalue. Otherwise the new free variable points at the parent's free
		// variable.
		if (pe.k == ELOCAL) {
			fs->parent->locals[pe.info].captured = true;
			fs->parent->locals[pe.info].capturers.push_back({fs->proto, (int)ov.size()});
			oi._fromlocal = true;
			oi._src = pe.info;
		} else {
			oi._fromlocal = false;
			oi._src = pe.info;
		}
		ov.push_back(oi);
		e.k = EOUTER;
		e.info = (int)ov.size() - 1;
		return true;
	}

	void PrimaryExp(Exp &e) {
		e = Exp();
		switch (_token) {
		case TK_STRING_LITERAL: e.k = ELIT; e.info = Literal(_ss->Str(_lex._svalue, (SQInteger)_lex._longstr.size())); Lex(); return;
		case TK_INTEGER: e.k = EINT; e.ival = _lex._nvalue; Lex(); return;
		case TK_FLOAT: e.k = EFLT; e.fval = _lex._fvalue; Lex(); return;
		case TK_NULL: e.k = ENULL; Lex(); return;
		case TK_TRUE: e.k = ETRUE; Lex(); return;
		case TK_FALSE: e.k = EFALSE; Lex(); return;
		// this is always register 0, declared by CreateFunction.
		case TK_THIS: e.k = ENONRELOC; e.info = 0; Lex(); return;
		case TK_BASE: e.k = EBASE; Lex(); return;
		case TK_IDENTIFIER: {
			SQObjectPtr name = _ss->Str(_lex._svalue);
			Lex();
			if (ResolveVar(_fs, name, e)) return;
			SQObjectPtr cv;
			// Constants are checked only after locals and free variables, so a local of the same
			// name shadows a constant.
			if (_table(_ss->_consts)->Get(name, cv)) {
				ConstToExp(cv, e);
				if (_sqtype(cv) == OT_TABLE) {
					if (_token != '.') Error("expected '.'");  // an enum is only a namespace for its constants
					_isenum = true;
					_enumname = _stringval(name);
				}
				return;
			}
			e.k = ENAME;
			// An unresolved identifier compiles to a run-time lookup by name.
			e.info = OperandLiteral(name);
			return;
		}
		// ::name reads a slot of the root table, which is loaded into a temporary.
		case TK_DOUBLE_COLON: {
			Lex();
			SQObjectPtr name = ExpectIdent();
			int r = _fs->freereg;
			Reserve(1);
			Emit(OP_LOADROOT, r);
			e.k = EINDEXED;
			e.obj = r;
			e.key = OperandLiteral(name);
			e.keyk = true;
			return;
		}
		case '(': {
			Lex();
			CommaExpr(e);
			Expect(')');
			// Parentheses force an l-value to be read at that point, so (x) = 1 is refused as not
			// assignable.
			if (e.k == ELOCAL || e.k == EINDEXED || e.k == EOUTER || e.k == ENAME) Discharge(e);
			return;
		}
		case '[': {
			Lex();
			int r = _fs->freereg;
			Reserve(1);
			// The element count is patched into the b field of OP_NEWARRAY once the elements are
			// counted, capped at 65535.
			int pcnew = Emit(OP_NEWARRAY, r, 0);
			int n = 0;
			while (_token != ']') {
				Exp v;
				Expression(v);
				bool k;
				int o = ToRK(v, k);
				if (!k) FreeExp(v);
				Emit(OP_APPEND, r, o, 0, k ? 1 : 0);
				n++;
				// The comma between elements is optional.
				if (_token == ',') Lex();
			}
			Lex();
			_fs->proto->_code[pcnew].b = (uint16_t)(n > 65535 ? 65535 : n);
			e.k = ENONRELOC;
			e.info = r;
			return;
		}
		case '{': {
			Lex();
			int r = _fs->freereg;
			Reserve(1);
			Emit(OP_NEWTABLE, r, 0);
			ParseTableOrClass(r, '}', false);
			e.k = ENONRELOC;
			e.info = r;
			return;
		}
		case TK_FUNCTION: {
			Lex();
			FunctionExp(e, SQObjectPtr(), false);
			return;
		}
		// '@' begins a lambda whose body is one expression.
		case '@': {
			Lex();
			FunctionExp(e, SQObjectPtr(), true);
			return;
		}
		case TK_CLASS: {
			Lex();
			ClassExp(e);
			return;
		}
		case '-': case '!': case '~': case TK_TYPEOF: case TK_CLONE: case TK_RESUME: case TK_DELETE:
		case TK_PLUSPLUS: case TK_MINUSMINUS:
			PrefixedExp(e);
			return;
		case TK_CONST: case TK_LOCAL: default:
			Error("expression expected");  // (", found ')'" only after a comma in a call's arguments)
		}
	}

	// Each value before a comma is evaluated only for its side effects and dropped; the last one
	// is the result.
	void CommaExpr(Exp &e) {
		Expression(e);
		while (_token == ',') {
			Lex();
			DiscardExp(e);
			FreeExp(e);
			Expression(e);
		}
	}

	// Table constructor entries or class members into the object in register r.
	void ParseTableOrClass(int r, SQInteger terminator, bool isclass) {
		while (_token != terminator) {
			bool hasattrs = false, isstatic = false;
			int attrreg = -1;
			if (isclass) {
				// An attribute table before a class member is built by a nested table parse into
				// its own register, which stays reserved until the member's slot is created.
				if (_token == TK_ATTR_OPEN) {
					Lex();
					attrreg = _fs->freereg;
					Reserve(1);
					Emit(OP_NEWTABLE, attrreg, 0);
					ParseTableOrClass(attrreg, TK_ATTR_CLOSE, false);
					hasattrs = true;
				}
				if (_token == TK_STATIC) {
					isstatic = true;
					Lex();
				}
			}
			Exp key, val;
			switch (_token) {
			case TK_FUNCTION:
			case TK_CONSTRUCTOR: {
				bool isctor = _token == TK_CONSTRUCTOR;
				Lex();
				if (!isctor && _token == TK_CONSTRUCTOR) {  // "function constructor(...)" names the constructor too
					isctor = true;
					Lex();
				}
				SQObjectPtr name = isctor ? _ss->_constructorname : ExpectIdent();
				key.k = ELIT;
				key.info = Literal(name);
				FunctionExp(val, name, false, true);
				break;
			}
			// A computed key: [expression] = value.
			case '[':
				Lex();
				CommaExpr(key);
				Expect(']');
				Expect('=');
				Expression(val);
				break;
			// Keys written as string literals with ':' are accepted in tables only. In a class, a
			// string falls through to the identifier path, and ExpectIdent then raises an error.
			case TK_STRING_LITERAL:
				if (!isclass) {
					key.k = ELIT;
					key.info = Literal(_ss->Str(_lex._svalue, (SQInteger)_lex._longstr.size()));
					Lex();
					Expect(':');
					Expression(val);
					break;
				}
				[[fallthrough]];
			default: {
				SQObjectPtr name = ExpectIdent();
				key.k = ELIT;
				key.info = Literal(name);
				Expect('=');
				Expression(val);
			}
			}
			// Separators between entries are optional; ';' is also accepted between class members.
			if (_token == ',') Lex();
			else if (_token == ';' && isclass) Lex();
			bool kk;
			int ko = ToRK(key, kk);
			if (hasattrs) {
				// value must sit right below its attributes: value in attrreg+1, attrs copied above it
				int vr = _fs->freereg;
				Reserve(2);
				ToReg(val, vr);
				Emit(OP_MOVE, vr + 1, attrreg);
				// Flag 1 marks a literal key, 4 a static member and 8 a class member.
				Emit(OP_NEWSLOTA, r, ko, vr, (kk ? 1 : 0) | (isstatic ? 4 : 0) | (isclass ? 8 : 0));
			} else {
				bool vk;
				int vo = ToRK(val, vk);
				Emit(OP_NEWSLOT, r, ko, vo, (kk ? 1 : 0) | (vk ? 2 : 0) | (isstatic ? 4 : 0) | (isclass ? 8 : 0));
			}
			// Resetting to r + 1 releases the attribute, key and value registers before the next
			// entry.
			_fs->freereg = r + 1;
		}
		// Consumes the terminator: '}' or the attribute close.
		Lex();
	}

	// The class register is reserved first; the base class and the attribute table get registers
	// after it. Flag bits 1 and 2 of OP_CLASS tell whether a base and attributes were given.
	void ClassExp(Exp &e) {
		int r = _fs->freereg;
		Reserve(1);
		int k = 0;
		int basereg = 0, attrreg = 0;
		if (_token == TK_EXTENDS) {
			Lex();
			Exp b;
			Expression(b);
			basereg = _fs->freereg;
			Reserve(1);
			ToReg(b, basereg);
			_fs->freereg = basereg + 1;
			k |= 1;
		}
		if (_token == TK_ATTR_OPEN) {
			Lex();
			attrreg = _fs->freereg;
			Reserve(1);
			Emit(OP_NEWTABLE, attrreg, 0);
			ParseTableOrClass(attrreg, TK_ATTR_CLOSE, false);
			k |= 2;
		}
		Expect('{');
		Emit(OP_CLASS, r, basereg, attrreg, k);
		// Once OP_CLASS is emitted, the base and attribute registers are released.
		_fs->freereg = r + 1;
		ParseTableOrClass(r, '}', true);
		e.k = ENONRELOC;
		e.info = r;
	}

	// ------------------------------------------------------------ functions
	void FunctionExp(Exp &e, const SQObjectPtr &name, bool lambda, bool named = false) {
		Expect('(');
		FuncState *child = CreateFunction(name);
		SQFunctionProto *fp = child->proto;
		FuncState *saved = _fs;
		_fs = child;
		bool defaults = false;
		int firstdefault = -1;  // register of the enclosing function holding the first default value
		while (_token != ')') {
			if (_token == TK_VARPARAMS) {
				if (defaults) Error("function with default parameters cannot have variable number of parameters");
				Lex();
				fp->_varparams = true;
				// The variadic marker declares vargv as a local after the named parameters.
				DeclareLocal(_ss->Str("vargv"));
				if (_token != ')') Error("expected ')'");
				break;
			}
			SQObjectPtr pname = ExpectIdent();
			int reg = DeclareLocal(pname);
			fp->_nparams++;
			(void)reg;
			if (_token == '=') {
				Lex();
				defaults = true;
				fp->_ndefaults++;
				// the value is computed once, in the enclosing function, when the closure is created
				_fs = saved;
				if (firstdefault < 0) firstdefault = _fs->freereg;
				Exp d;
				Expression(d);
				// Default values fill consecutive registers from firstdefault. For f(a, b = 1, c =
				// 2), 1 lands in firstdefault and 2 in firstdefault + 1.
				ToExactReg(d, firstdefault + (int)fp->_ndefaults - 1);
				_fs = child;
			} else if (defaults) Error("expected '='");
			if (_token == ',') Lex();
			else if (_token != ')') Error("expected ')' or ','");
		}
		Lex();
		SQInteger savedline = _stmtline;
		if (lambda) {
			_stmtline = _lex._tokenline;
			Exp body;
			Expression(body);
			// Only a call that is still the last instruction emitted can become a tail call;
			// anything emitted after it would otherwise be skipped.
			if (body.iscall && body.k == ENONRELOC && body.callpc == pc() - 1)
				_fs->proto->_code[body.callpc].k = 1;  // a lambda returning a call is a tail call
			int r = ToAnyReg(body);
			Emit(OP_RETURN, r);
		} else {
			// the body is one statement, usually a block
			int n = nactive();
			Statement();
			if (_lex._prevtoken != '}' && _token == ';') Lex();
			EndScope(n);
			// The implicit return takes the line of the last statement started.
			_stmtline = _laststmtline;
			AddEndLine(_lex._lasttokenline);
			Emit(OP_RETURN, 0, 0, 0, 1);
		}
		_stmtline = savedline;
		FinishFunction(child);
		_fs = saved;
		int idx = (int)_fs->proto->_functions.size();
		// The index has to fit the 16-bit b field of OP_CLOSURE.
		if (idx > kMaxOperand) Error("internal compiler error: too many functions");
		_fs->proto->_functions.push_back(child->protoobj);
		// with default values the closure replaces the first of them; the instruction copies them all first
		int r = firstdefault;
		if (r < 0) {
			r = _fs->freereg;
			Reserve(1);
		}
		// OP_CLOSURE gets destination r, the function index in b, and r again in c, where the
		// default values start.
		Emit(OP_CLOSURE, r, idx, r);
		_fs->freereg = r + 1;
		e.k = ENONRELOC;
		e.info = r;
		(void)named;
	}

	// The new state's parent is the current _fs. _fs is switched to the new state so that
	// DeclareLocal puts this in its register 0, and _nparams starts at 1 to count it.
	FuncState *CreateFunction(const SQObjectPtr &name) {
		FuncState *fs = new FuncState();
		_allfs.emplace_back(fs);
		fs->parent = _fs;
		fs->proto = new SQFunctionProto();
		fs->protoobj = SQObjectPtr(fs->proto);
		fs->proto->_name = name;
		fs->proto->_sourcename = _sourcename;
		fs->proto->_debuginfo = _ss->_debuginfo;
		fs->littable = SQTable::Create(_ss, 0);
		fs->littableobj = SQObjectPtr(fs->littable);
		// register 0 is 'this'
		FuncState *saved = _fs;
		_fs = fs;
		DeclareLocal(_ss->Str("this"));
		fs->proto->_nparams = 1;
		_fs = saved;
		return fs;
	}

	// Locals whose scope never ended get a debug range running to the end of the code. The stack
	// size covers at least all locals plus one extra slot.
	void FinishFunction(FuncState *fs) {
		for (auto &li : fs->proto->_localvarinfos)
			if (li._end_op < 0) li._end_op = (SQInteger)fs->proto->_code.size();
		if (fs->proto->_stacksize < (SQInteger)fs->locals.size()) fs->proto->_stacksize = fs->locals.size();
		fs->proto->_stacksize += 1;
	}

	// ------------------------------------------------------------ statements
	void Statements() {
		while (_token != '}' && _token != TK_CASE && _token != TK_DEFAULT) {
			Statement();
			if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
		}
	}

	void Block() {
		int n = nactive();
		Expect('{');
		Statements();
		Expect('}');
		EndScope(n);
	}

	void Statement() {
		DepthGuard g(this);
		SQInteger savedline = _stmtline;
		_stmtline = _laststmtline = _lex._tokenline;
		AddStmtLine(_stmtline, _token == '{');  // a block's own line is not reported to the debug hook
		// Resetting freereg before and after the statement keeps temporaries from surviving into
		// the next statement.
		_fs->freereg = nactive();
		switch (_token) {
		case ';': Lex(); break;
		case TK_IF: IfStatement(); break;
		case TK_WHILE: WhileStatement(); break;
		case TK_DO: DoWhileStatement(); break;
		case TK_FOR: ForStatement(); break;
		case TK_FOREACH: ForEachStatement(); break;
		case TK_SWITCH: SwitchStatement(); break;
		case TK_LOCAL: LocalStatement(); break;
		case TK_RETURN:
		case TK_YIELD: {
			bool isyield = _token == TK_YIELD;
			if (isyield) _fs->proto->_bgenerator = true;
			Lex();
			if (!IsEndOfStatement()) {
				Exp e;
				CommaExpr(e);
				// A return becomes a tail call only outside any try and outside a generator, and
				// only when the call is the last instruction emitted.
				if (!isyield && e.iscall && e.k == ENONRELOC && _fs->ntraps == 0 && !_fs->proto->_bgenerator &&
					e.callpc == pc() - 1) {
					_fs->proto->_code[e.callpc].k = 1;  // tail call
				}
				int r = ToAnyReg(e);
				if (isyield) Emit(OP_YIELD, r);
				else {
					// A return inside try blocks pops every open trap before leaving.
					if (_fs->ntraps) Emit(OP_POPTRAP, 0, _fs->ntraps);
					Emit(OP_RETURN, r);
				}
			} else {
				if (isyield) Emit(OP_YIELD, 0, 0, 0, 1);
				else {
					if (_fs->ntraps) Emit(OP_POPTRAP, 0, _fs->ntraps);
					Emit(OP_RETURN, 0, 0, 0, 1);
				}
			}
			break;
		}
		case TK_BREAK: {
			LoopInfo *li = _fs->loops.empty() ? nullptr : &_fs->loops.back();
			if (!li) Error("'break' has to be in a loop block");
			Lex();
			// break pops only the traps opened inside the loop and closes locals declared inside
			// it before jumping; EndLoop patches the jump.
			if (_fs->ntraps > li->ntraps) Emit(OP_POPTRAP, 0, _fs->ntraps - li->ntraps);
			if (nactive() > li->nactive) Emit(OP_CLOSE, li->nactive);
			li->breaks.push_back(EmitJump(OP_JMP));
			break;
		}
		case TK_CONTINUE: {
			LoopInfo *li = nullptr;
			// continue skips enclosing switches and binds to the nearest real loop.
			for (int i = (int)_fs->loops.size() - 1; i >= 0; i--)
				if (!_fs->loops[i].isswitch) { li = &_fs->loops[i]; break; }
			if (!li) Error("'continue' has to be in a loop block");
			Lex();
			if (_fs->ntraps > li->ntraps) Emit(OP_POPTRAP, 0, _fs->ntraps - li->ntraps);
			if (nactive() > li->nactive) Emit(OP_CLOSE, li->nactive);
			li->continues.push_back(EmitJump(OP_JMP));
			break;
		}
		case TK_FUNCTION: FunctionStatement(); break;
		case TK_CLASS: ClassStatement(); break;
		case TK_ENUM: EnumStatement(); break;
		case '{': Block(); break;
		case TK_TRY: TryStatement(); break;
		case TK_THROW: {
			Lex();
			Exp e;
			CommaExpr(e);
			int r = ToAnyReg(e);
			Emit(OP_THROW, r);
			break;
		}
		case TK_CONST: ConstStatement(); break;
		default: {
			Exp e;
			CommaExpr(e);
			DiscardExp(e);
			break;
		}
		}
		_fs->freereg = nactive();
		_stmtline = savedline;
	}

	// Emits a jump taken when e is false; a comparison computed just before becomes a fused compare.
	int JumpIfFalse(Exp &e) {
		if (e.k == ERELOC && e.info == pc() - 1) {
			SQInstruction &ins = _fs->proto->_code[e.info];
			switch (ins.op) {
			case OP_LT: case OP_LE: case OP_GT: case OP_GE: case OP_EQ: case OP_NE:
				// The comparison's own opcode moves into field a, which held the unused
				// destination. The instruction becomes OP_CMPJ, paired with the JMP that follows.
				ins.a = ins.op;
				ins.op = OP_CMPJ;
				e.k = EVOID;
				return EmitJump(OP_JMP);
			default: break;
			}
		}
		int r = ToAnyReg(e);
		return EmitJump(OP_JZ, r);
	}

	int CondJump() {  // parses '(' expr ')' and emits a jump taken when false
		Expect('(');
		Exp e;
		CommaExpr(e);
		Expect(')');
		int j = JumpIfFalse(e);
		_fs->freereg = nactive();
		return j;
	}

	// An else-if chain is compiled in a loop, so that its length is not limited by the nesting depth.
	void IfStatement() {
		std::vector<int> ends;
		for (;;) {
			Lex();
			int jf = CondJump();
			ScopedStatement();
			if (_token != TK_ELSE) {
				PatchHere(jf);
				break;
			}
			Lex();
			// Each taken branch ends with a jump past the rest of the chain, and all of them are
			// patched to the chain's end.
			ends.push_back(EmitJump(OP_JMP));
			PatchHere(jf);
			if (_token == TK_IF) {
				// An else-if is reported on the line of its own if.
				_stmtline = _lex._tokenline;
				continue;
			}
			ScopedStatement();
			break;
		}
		for (int j : ends) PatchHere(j);
	}

	// Locals declared by a single statement, such as an unbraced loop body, end right after it.
	void ScopedStatement() {
		int n = nactive();
		Statement();
		if (_lex._prevtoken != '}' && _lex._prevtoken != ';' && _token == ';') Lex();
		EndScope(n);
	}

	void BeginLoop(bool isswitch) {
		LoopInfo li;
		li.nactive = nactive();
		li.ntraps = _fs->ntraps;
		li.isswitch = isswitch;
		_fs->loops.push_back(li);
	}
	// A continuetarget of -1 marks a switch: its continues are handed to the enclosing entry,
	// which a real loop (or another switch) resolves later.
	void EndLoop(int continuetarget, int breaktarget) {
		LoopInfo li = _fs->loops.back();
		_fs->loops.pop_back();
		for (int j : li.breaks) PatchTo(j, breaktarget);
		for (int j : li.continues) {
			if (continuetarget >= 0) PatchTo(j, continuetarget);
			else _fs->loops.back().continues.push_back(j);  // switch: continue belongs to the enclosing loop
		}
	}

	// Layout: top: condition, JZ exit, body, JMP top, exit. continue jumps to top to test again.
	void WhileStatement() {
		Lex();
		int top = pc();
		int jf = CondJump();
		BeginLoop(false);
		ScopedStatement();
		EmitJumpBack(top);
		PatchHere(jf);
		EndLoop(top, pc());
	}

	// Layout: top: body, condition, JNZ top. continue jumps to the condition at cont, and break
	// past the JNZ.
	void DoWhileStatement() {
		Lex();
		int top = pc();
		BeginLoop(false);
		ScopedStatement();
		Expect(TK_WHILE);
		int cont = pc();
		Expect('(');
		Exp e;
		CommaExpr(e);
		Expect(')');
		int r = ToAnyReg(e);
		EmitSBX(OP_JNZ, r, top - (pc() + 1));
		_fs->freereg = nactive();
		EndLoop(cont, pc());
	}

	// Layout: initializer; top: condition, JZ exit; body; step; JMP top; exit. The initializer's
	// locals end with the loop.
	void ForStatement() {
		Lex();
		int n = nactive();
		Expect('(');
		if (_token == TK_LOCAL) LocalStatement();
		else if (_token != ';') {
			Exp e;
			CommaExpr(e);
			DiscardExp(e);
		}
		Expect(';');
		_fs->freereg = nactive();
		int top = pc();
		int jf = -1;
		if (_token != ';') {
			Exp e;
			CommaExpr(e);
			jf = JumpIfFalse(e);
			_fs->freereg = nactive();
		}
		Expect(';');
		// the step is compiled now but moved after the body
		int stepstart = pc();
		if (_token != ')') {
			Exp e;
			CommaExpr(e);
			DiscardExp(e);
			_fs->freereg = nactive();
		}
		Expect(')');
		auto &code = _fs->proto->_code;
		auto &lines = _fs->proto->_lines;
		// The step is cut out and re-inserted after the body as one block. Its jumps are relative
		// and stay inside the block, so they remain valid after the move.
		std::vector<SQInstruction> stepcode(code.begin() + stepstart, code.end());
		std::vector<SQInt32> steplines(lines.begin() + stepstart, lines.end());
		code.resize(stepstart);
		lines.resize(stepstart);
		BeginLoop(false);
		ScopedStatement();
		int cont = pc();
		code.insert(code.end(), stepcode.begin(), stepcode.end());
		lines.insert(lines.end(), steplines.begin(), steplines.end());
		EmitJumpBack(top);
		if (jf >= 0) PatchHere(jf);
		EndLoop(cont, pc());
		EndScope(n);
	}

	void ForEachStatement() {
		Lex();
		int n = nactive();
		Expect('(');
		SQObjectPtr kname, vname = ExpectIdent();
		if (_token == ',') {
			Lex();
			kname = vname;
			vname = ExpectIdent();
		}
		Expect(TK_IN);
		Exp c;
		Expression(c);
		Expect(')');
		// the iterator state is listed among a frame's locals (as "@ITERATOR@") only when the container is
		// a local slot (a local, a parameter, this), as in Squirrel 3.0
		const bool showiterator = c.k == ELOCAL || (c.k == ENONRELOC && c.info < nactive());
		// Layout: the container is in creg, the key in kreg, the value in kreg + 1 and the
		// iterator state in kreg + 2. Then top: OP_FOREACH, a JMP to the exit, the body, and a JMP
		// back to top.
		int creg = nactive();
		ToExactReg(c, creg);
		DeclareLocal(_ss->Str("@CONTAINER@"), true);
		// without a key variable the key is a visible local "@INDEX@"; the iterator state is hidden
		int kreg = DeclareLocal(_sqtype(kname) == OT_NULL ? _ss->Str("@INDEX@") : kname);
		DeclareLocal(vname);
		// the loop assigns its variables on every turn
		_fs->locals[kreg].written = true;
		_fs->locals[kreg + 1].written = true;
		int itreg = DeclareLocal(_ss->Str("@ITERATOR@"), !showiterator);
		// Clears key, value and iterator state before the first turn.
		Emit(OP_LOADNULL, kreg, 3);
		(void)itreg;
		int top = pc();
		Emit(OP_FOREACH, creg, kreg);
		int jexit = EmitJump(OP_JMP);
		BeginLoop(false);
		ScopedStatement();
		EmitJumpBack(top);
		PatchHere(jexit);
		EndLoop(top, pc());
		EndScope(n);
	}

	// The switch value lives in the hidden local @SWITCH@. Each case compares with OP_EQ and jumps
	// on mismatch to the next case's test. A finished body jumps past the next test into the next
	// body, which gives fall-through: after case 1 runs, control enters case 2's body without
	// testing 2.
	void SwitchStatement() {
		Lex();
		int n = nactive();
		Expect('(');
		Exp e;
		CommaExpr(e);
		Expect(')');
		Expect('{');
		int sreg = nactive();
		ToExactReg(e, sreg);
		DeclareLocal(_ss->Str("@SWITCH@"), true);
		BeginLoop(true);
		int nexttest = -1, bodyjump = -1;
		while (_token == TK_CASE) {
			Lex();
			if (nexttest >= 0) PatchHere(nexttest);
			Exp v;
			Expression(v);
			Expect(':');
			bool k;
			int o = ToRK(v, k);
			int t = _fs->freereg;
			Reserve(1);
			Emit(OP_EQ, t, sreg, o, k ? 2 : 0);
			nexttest = EmitJump(OP_JZ, t);
			_fs->freereg = nactive();
			if (bodyjump >= 0) PatchHere(bodyjump);
			int bn = nactive();
			Statements();
			EndScope(bn);
			bodyjump = EmitJump(OP_JMP);
		}
		// The last failed test and the last fall-through both land on the default body, or on the
		// end. default is only read after all cases.
		if (nexttest >= 0) PatchHere(nexttest);
		if (bodyjump >= 0) PatchHere(bodyjump);
		if (_token == TK_DEFAULT) {
			Lex();
			Expect(':');
			int bn = nactive();
			Statements();
			EndScope(bn);
		}
		Expect('}');
		EndLoop(-1, pc());
		EndScope(n);
	}

	void LocalStatement() {
		Lex();
		// The function's name becomes a local only after its body is compiled, so inside the body
		// the name resolves through the enclosing scopes instead.
		if (_token == TK_FUNCTION) {
			Lex();
			SQObjectPtr name = ExpectIdent();
			Exp f;
			FunctionExp(f, name, false);
			int r = nactive();
			ToExactReg(f, r);
			DeclareLocal(name);
			return;
		}
		do {
			SQObjectPtr name = ExpectIdent();
			int r = nactive();
			if (_token == '=') {
				Lex();
				Exp e;
				Expression(e);
				// The initializer is compiled before the name is declared, so local x = x reads an
				// outer x.
				ToExactReg(e, r);
			} else {
				// Without an initializer the new local is set to null.
				_fs->freereg = r;
				Reserve(1);
				Emit(OP_LOADNULL, r, 1);
			}
			DeclareLocal(name);
			if (_token != ',') break;
			Lex();
		} while (true);
	}

	// For a::b::c the first name is read with OP_GETNAME, each later name but the last with
	// OP_GET, and the last becomes the key of OP_NEWSLOT. A plain function f creates the slot f by
	// name.
	void FunctionStatement() {
		Lex();
		SQObjectPtr name = ExpectIdent();
		Exp target;
		target.k = ENAME;
		target.info = OperandLiteral(name);
		bool first = true;
		while (_token == TK_DOUBLE_COLON) {
			Lex();
			SQObjectPtr sub;
			if (_token == TK_CONSTRUCTOR) {
				sub = _ss->_constructorname;
				Lex();
			} else sub = ExpectIdent();
			if (first) {
				// the first name is looked up in this/root
				int r = _fs->freereg;
				Reserve(1);
				Emit(OP_GETNAME, r, target.info);
				target.k = EINDEXED;
				target.obj = r;
			} else {
				int r = _fs->freereg;
				Reserve(1);
				Emit(OP_GET, r, target.obj, target.key, 2);
				target.obj = r;
			}
			target.key = OperandLiteral(sub);
			target.keyk = true;
			name = sub;
			first = false;
		}
		Exp f;
		FunctionExp(f, name, false);
		if (target.k == ENAME) Emit(OP_NEWSLOT, 0, target.info, f.info, 1);
		else Emit(OP_NEWSLOT, target.obj, target.key, f.info, 1);
	}

	void ClassStatement() {
		Lex();
		// the name is any prefixed expression naming a slot (A, a.b.C, ::C, t[k]); it is checked once parsed
		Exp target;
		// Parsing the name as a prefixed expression lets a dotted or indexed target arrive already
		// as EINDEXED.
		PrefixedExp(target);
		if (target.k == ELOCAL || target.k == EOUTER) Error("cannot create a class in a local with the syntax(class <local>)");
		if (target.k != ENAME && target.k != EINDEXED) Error("invalid class name");
		Exp c;
		ClassExp(c);
		if (target.k == ENAME) Emit(OP_NEWSLOT, 0, target.info, c.info, 1);
		else Emit(OP_NEWSLOT, target.obj, target.key, c.info, target.keyk ? 1 : 0);
	}

	// Reads one literal for const or enum. A leading '-' is allowed only before numbers, and
	// integer negation wraps through unsigned arithmetic.
	SQObjectPtr ScalarConst(bool allowstring) {
		bool neg = false;
		if (_token == '-') {
			neg = true;
			Lex();
		}
		SQObjectPtr v;
		switch (_token) {
		case TK_INTEGER: v = neg ? (SQInteger)(0ULL - (SQUnsignedInteger)_lex._nvalue) : _lex._nvalue; break;
		case TK_FLOAT: v = neg ? -_lex._fvalue : _lex._fvalue; break;
		case TK_TRUE: case TK_FALSE:
			if (neg) Error("scalar expected : integer,float or string");
			v = _token == TK_TRUE;
			break;
		case TK_STRING_LITERAL:
			if (!neg && allowstring) {
				v = _ss->Str(_lex._svalue);
				break;
			}
			[[fallthrough]];
		default:
			if (allowstring) Error("scalar expected : integer,float or string");
			Error("scalar expected : integer,float");
		}
		Lex();
		return v;
	}

	// Constants are stored in the shared state's constant table, which PrimaryExp consults at
	// compile time; no instructions are emitted.
	void ConstStatement() {
		Lex();
		SQObjectPtr name = ExpectIdent();
		Expect('=');
		SQObjectPtr v = ScalarConst(true);
		_table(_ss->_consts)->NewSlot(name, v);
	}

	// Implicit values count up from 0 and skip explicit ones: enum { A, B = 10, C } gives A 0, B
	// 10 and C 1. The finished table is stored as a constant, so members resolve at compile time.
	void EnumStatement() {
		Lex();
		SQObjectPtr name = ExpectIdent();
		Expect('{');
		SQObjectPtr tbl(SQTable::Create(_ss, 0));
		SQInteger next = 0;
		while (_token != '}') {
			SQObjectPtr key = ExpectIdent();
			SQObjectPtr v;
			if (_token == '=') {
				Lex();
				v = ScalarConst(true);  // an explicit value leaves the counter of the implicit ones alone
			} else {
				v = next;
				// The increment goes through unsigned arithmetic, so the counter wraps instead of
				// overflowing.
				next = (SQInteger)((SQUnsignedInteger)next + 1);
			}
			_table(tbl)->NewSlot(key, v);
			if (_token == ',') Lex();
		}
		Lex();
		_table(_ss->_consts)->NewSlot(name, tbl);
	}

	// Layout: PUSHTRAP exreg, a JMP patched to the catch start, the body, POPTRAP 1, a JMP to the
	// end, then the catch variable and block. ntraps counts this trap only while the body is
	// compiled.
	void TryStatement() {
		Lex();
		int exreg = nactive();
		Emit(OP_PUSHTRAP, exreg);
		int jcatch = EmitJump(OP_JMP);
		_fs->ntraps++;
		ScopedStatement();
		_fs->ntraps--;
		Emit(OP_POPTRAP, 0, 1);
		int jend = EmitJump(OP_JMP);
		PatchHere(jcatch);
		Expect(TK_CATCH);
		Expect('(');
		SQObjectPtr ename = ExpectIdent();
		Expect(')');
		int n = nactive();
		_fs->freereg = n;
		// The catch variable takes register exreg, because the body's locals have ended and
		// nactive() is back to its value at the try.
		DeclareLocal(ename);
		ScopedStatement();
		EndScope(n);
		PatchHere(jend);
	}

	// ------------------------------------------------------------ entry
	SQObjectPtr Compile(SQLEXREADFUNC rd, SQUserPointer up, const SQChar *sourcename) {
		_sourcename = _ss->Str(sourcename ? sourcename : "unknown");
		_lex.Init(rd, up);
		FuncState *main = CreateFunction(_ss->Str("main"));
		_fs = main;
		main->proto->_varparams = true;
		DeclareLocal(_ss->Str("vargv"));
		Lex();
		while (_token != 0) {
			Statement();
			if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
		}
		_stmtline = _laststmtline;
		AddEndLine(_lex._currentline);
		Emit(OP_RETURN, 0, 0, 0, 1);
		FinishFunction(main);
		return main->protoobj;
	}
};

}  // namespace

// Returns false on any compile error, with the message in the VM's _lasterror. The compiler error
// handler is called only when raiseerror is set, and gets the lexer's line and column at the point
// of failure. Allocation failure is caught as well and reported as out of memory.
bool sqCompile(SQVM *v, SQLEXREADFUNC rd, SQUserPointer up, const SQChar *sourcename, SQObjectPtr &out, bool raiseerror) {
	Compiler c(v);
	try {
		out = c.Compile(rd, up, sourcename);
		return true;
	} catch (SQCompileError &e) {
		v->_lasterror = v->_sharedstate->Str(e.desc.c_str());
		if (raiseerror && v->_sharedstate->_compilererrorhandler)
			v->_sharedstate->_compilererrorhandler(v, e.desc.c_str(), sourcename ? sourcename : "unknown",
				c._lex._currentline, c._lex._currentcolumn);
		return false;
	} catch (std::bad_alloc &) {
		v->_lasterror = v->_sharedstate->Str("out of memory");
		return false;
	}
}
