// Binary streams over C stdio files.
//
// Every failure throws StreamIOException with a short message and the file
// position at which it happened (-1 when there is no meaningful position).
// The virtual operations are declared in their fixed slot order.
#pragma once
#include <cstdio>

constexpr int STREAM_MESSAGE_SIZE = 512;

class StreamIOException {
 public:
  StreamIOException(const char* message, int position);
  const char* what() const { return message; }

  char message[STREAM_MESSAGE_SIZE];  // NUL-terminated, at most 511 characters
  int position;                       // file position of the failure, or -1
};

class InputStream {
 public:
  virtual int readSome(void* buffer, int n) = 0;   // bytes read; 0 when not open or n <= 0
  virtual void read(void* buffer, int n) = 0;      // exactly n bytes or throws
  virtual int tell() = 0;
  virtual void seekSet(int offset) = 0;            // from the start
  virtual void seekCur(int offset) = 0;            // from the current position
  virtual void seekEnd(int offset) = 0;            // from the end
  virtual ~InputStream() = default;
};

class OutputStream {
 public:
  virtual void write(const void* buffer, int n) = 0;  // exactly n bytes or throws
  virtual int tell() = 0;
  virtual void seekSet(int offset) = 0;
  virtual void seekEnd(int offset) = 0;
  virtual ~OutputStream() = default;
};

class FileInputStream : public InputStream {
 public:
  FileInputStream() = default;
  FileInputStream(const FileInputStream&) = delete;
  FileInputStream& operator=(const FileInputStream&) = delete;
  ~FileInputStream() override { close(); }

  // Closes any file held before; true when the file could be opened.
  bool open(const char* path, const char* mode = "rb");
  void close();
  bool isOpen() const { return file != nullptr; }

  int readSome(void* buffer, int n) override;
  void read(void* buffer, int n) override;
  int tell() override;
  void seekSet(int offset) override;
  void seekCur(int offset) override;
  void seekEnd(int offset) override;

 private:
  FILE* file = nullptr;
};

class FileOutputStream : public OutputStream {
 public:
  FileOutputStream() = default;
  FileOutputStream(const FileOutputStream&) = delete;
  FileOutputStream& operator=(const FileOutputStream&) = delete;
  ~FileOutputStream() override { close(); }

  bool open(const char* path, const char* mode = "wb");
  void close();
  bool isOpen() const { return file != nullptr; }

  void write(const void* buffer, int n) override;
  int tell() override;
  void seekSet(int offset) override;
  void seekEnd(int offset) override;

 private:
  FILE* file = nullptr;
};

// Data files are named relative to the program's own directory. The platform
// layer installs the resolver at start-up; without one, names stay unchanged.
// A resolver writes the absolute path into out (size outSize, always
// NUL-terminated) and returns false when it does not fit.
using PathResolver = bool (*)(const char* name, char* out, int outSize);
void setPathResolver(PathResolver resolver);
bool resolveDataPath(const char* name, char* out, int outSize);
