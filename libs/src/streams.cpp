/*
 * Wraps C stdio files as input and output streams. Reads, writes, seeks and tell throw
 * StreamIOException with a message and the file position, while open and readSome report failure
 * by their return value. Each stream holds one FILE handle: open closes any earlier one first, and
 * close sets it back to null, so closing twice does nothing. resolveDataPath maps a data name to a
 * path through the hook set by setPathResolver, or copies the name as it is when none is set.
 */
#include "misc/streams.h"

#include <climits>
#include <cstring>

StreamIOException::StreamIOException(const char* text, int pos) : position(pos) {
  // The text is copied with snprintf, so a long message is cut to the buffer's size; null text
  // gives an empty message.
  snprintf(message, sizeof message, "%s", text ? text : "");
}

namespace {

[[noreturn]] void throwNotOpen() { throw StreamIOException("file not opened", -1); }

// Positions are int32 in the exceptions and tell(); larger files report -1.
int filePosition(FILE* f) {
  long p = ftell(f);
  // ftell gives -1 on failure; a position past INT_MAX, such as 3 GB into a file, also reads -1.
  return (p < 0 || p > INT_MAX) ? -1 : (int)p;
}

void seekOrThrow(FILE* f, int offset, int whence) {
  if (!f) throwNotOpen();
  if (fseek(f, offset, whence) != 0) throw StreamIOException("file seek error", filePosition(f));
}

int tellOrThrow(FILE* f) {
  if (!f) throwNotOpen();
  return filePosition(f);
}

PathResolver g_pathResolver = nullptr;

}  // namespace

bool FileInputStream::open(const char* path, const char* mode) {
  close();
  if (!path || !mode) return false;
  file = fopen(path, mode);
  return file != nullptr;
}

void FileInputStream::close() {
  if (file) fclose(file);
  file = nullptr;
}

int FileInputStream::readSome(void* buffer, int n) {
  if (!file || n <= 0) return 0;
  return (int)fread(buffer, 1, (size_t)n, file);
}

// All or nothing: a short read throws with the position reached. A negative size throws even on a
// closed stream, and zero bytes on an open one returns without reading.
void FileInputStream::read(void* buffer, int n) {
  if (n < 0) throw StreamIOException("negative size in read()", -1);
  if (!file) throwNotOpen();
  if (n == 0) return;
  if (fread(buffer, 1, (size_t)n, file) != (size_t)n)
    throw StreamIOException("error reading file", filePosition(file));
}

int FileInputStream::tell() { return tellOrThrow(file); }
void FileInputStream::seekSet(int offset) { seekOrThrow(file, offset, SEEK_SET); }
void FileInputStream::seekCur(int offset) { seekOrThrow(file, offset, SEEK_CUR); }
void FileInputStream::seekEnd(int offset) { seekOrThrow(file, offset, SEEK_END); }

bool FileOutputStream::open(const char* path, const char* mode) {
  close();
  if (!path || !mode) return false;
  file = fopen(path, mode);
  return file != nullptr;
}

void FileOutputStream::close() {
  if (file) fclose(file);
  file = nullptr;
}

void FileOutputStream::write(const void* buffer, int n) {
  if (n < 0) throw StreamIOException("negative size in write()", -1);
  if (!file) throwNotOpen();
  if (n == 0) return;
  if (fwrite(buffer, 1, (size_t)n, file) != (size_t)n)
    throw StreamIOException("error writing file", filePosition(file));
}

int FileOutputStream::tell() { return tellOrThrow(file); }
void FileOutputStream::seekSet(int offset) { seekOrThrow(file, offset, SEEK_SET); }
void FileOutputStream::seekEnd(int offset) { seekOrThrow(file, offset, SEEK_END); }

void setPathResolver(PathResolver resolver) { g_pathResolver = resolver; }

bool resolveDataPath(const char* name, char* out, int outSize) {
  if (!out || outSize <= 0) return false;
  out[0] = 0;
  if (g_pathResolver) return g_pathResolver(name ? name : "", out, outSize);
  // Without a resolver the name itself is the path; false means it did not fit, e.g. a
  // 10-character name with outSize 10 gives n = 10.
  int n = snprintf(out, (size_t)outSize, "%s", name ? name : "");
  return n >= 0 && n < outSize;
}
