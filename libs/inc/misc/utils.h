// Fixed-size text buffers and formatting into them.
//
// Long-lived names and messages live in buffers of a fixed size instead of
// heap strings. Copying a longer text in is a programming error (an ASSERT);
// formatting never writes past the buffer and truncates instead.
#pragma once
#include <cstdarg>
#include <cstddef>

#include "misc/log.h"

constexpr int SHORT_TEXT_SIZE = 32;
constexpr int TEXT_SIZE = 256;
constexpr int PATH_TEXT_SIZE = 260;

// Copies src (null: the empty string) into dst of size dstSize; asserts l<BS.
void copyText(char* dst, int dstSize, const char* src);
// Formats into dst of size dstSize (set to "" first); truncates, never overruns.
void formatText(char* dst, int dstSize, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void formatTextV(char* dst, int dstSize, const char* fmt, va_list args);

template <int BS>
struct TextBuf {
  char text[BS] = {};

  TextBuf() = default;
  TextBuf(const char* s) { set(s); }
  void set(const char* s) { copyText(text, BS, s); }
  void format(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, fmt);
    formatTextV(text, BS, fmt, args);
    va_end(args);
  }
  const char* c_str() const { return text; }
  operator const char*() const { return text; }
  static constexpr int capacity() { return BS; }
};

using ShortText = TextBuf<SHORT_TEXT_SIZE>;
using Text = TextBuf<TEXT_SIZE>;
using PathText = TextBuf<PATH_TEXT_SIZE>;
