// Bytecode: register machine; a is usually the destination register, b and c operands.
// k bit 1: b is a literal index, k bit 2: c is a literal index.
#pragma once

enum SQOpcode : uint8_t {
	OP_LOADNULL,   // a..a+b-1 = null (b >= 1)
	OP_LOADK,      // a = literal[sbx]   (uses sbx via b/c pair: see SQInstruction)
	OP_LOADINT,    // a = sbx
	OP_LOADBOOL,   // a = b != 0
	OP_MOVE,       // a = b
	OP_LOADROOT,   // a = root table
	OP_GET,        // a = b[c]
	OP_GETNAME,    // a = this[lit c] or root[lit c]
	OP_SETNAME,    // this/root[lit c] = b (must exist)
	OP_SET,        // a[b] = c
	OP_NEWSLOT,    // a[b] <- c ; k bit 4: static, k bit 8: member of a class body (goes through _newmember)
	OP_NEWSLOTA,   // a[b] <- c with attributes in register c+1; k bit 4: static
	OP_DELETE,     // a = delete b[c]
	OP_GETOUTER,   // a = outer[b]
	OP_SETOUTER,   // outer[a] = b
	OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD,
	OP_BAND, OP_BOR, OP_BXOR, OP_SHL, OP_SHR, OP_USHR,
	OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE, OP_CMP3,
	OP_IN, OP_INSTANCEOF,
	OP_NOT, OP_NEG, OP_BNOT, OP_TYPEOF, OP_CLONE, OP_RESUME,
	OP_JMP,        // ip += sbx
	OP_JZ,         // if !a: ip += sbx  (a in the a field, offset in sbx)
	OP_JNZ,
	OP_CALL,       // a = call b(this=b+1, c args including this); k bit 1: tail call
	OP_PREPCALL,   // a+1 = b; a = b[c]
	OP_RETURN,     // return a; k bit 1: return null
	OP_NEWTABLE,   // a = {}
	OP_NEWARRAY,   // a = [] with capacity b
	OP_APPEND,     // a.append(b)
	OP_CLOSURE,    // a = closure of function b
	OP_YIELD,      // yield a; k bit 1: yield null
	OP_FOREACH,    // iterate a into b (key), b+1 (value), b+2 (iterator); next instruction is the exit jump
	OP_CLASS,      // a = class (k bit 1: base in b, k bit 2: attributes in c)
	OP_THROW,      // throw a
	OP_PUSHTRAP,   // exception goes to a; next instruction jumps to the handler
	OP_POPTRAP,    // pop b traps
	OP_GETBASE,    // a = base class of the running method
	OP_JMPARG,     // if parameter a was passed: ip += sbx
	OP_CLOSE,      // close outers at registers >= a
	OP_LOADCALLEE, // unused
	OP_INC,        // a = b + (int16)c  (integer fast path, falls back to OP_ADD semantics)
	OP_CMPJ,       // compare b and c with the comparison opcode in a; when true skip the next instruction (a jump)
	OP_LAST
};
