// dynArray: a growable array of trivially copyable elements.
//
// Elements are moved with block copies and new ones are copied from a source
// or zero-filled. Capacity only grows (see grow() for the rule). Every misuse
// is a fatal ASSERT; there is no error return.
// The assertion texts are written without blanks on purpose: they are what
// a failing program prints, e.g. "failed ASSERT(n>=0)".
#pragma once
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "misc/log.h"

template <class T>
struct dynArray {
  static_assert(std::is_trivially_copyable_v<T>, "dynArray moves elements with block copies");

  T* data = nullptr;
  int num = 0;
  int cap = 0;

  dynArray() = default;
  dynArray(const dynArray& other) { append(other.num, other.data); }
  dynArray& operator=(const dynArray& other) {
    if (this != &other) {
      num = 0;
      append(other.num, other.data);
    }
    return *this;
  }
  dynArray(dynArray&& other) noexcept : data(other.data), num(other.num), cap(other.cap) {
    other.data = nullptr;
    other.num = other.cap = 0;
  }
  dynArray& operator=(dynArray&& other) noexcept {
    if (this != &other) {
      free(data);
      data = other.data, num = other.num, cap = other.cap;
      other.data = nullptr;
      other.num = other.cap = 0;
    }
    return *this;
  }
  ~dynArray() { free(data); }

  int count() const { return num; }
  int capacity() const { return cap; }
  bool empty() const { return num == 0; }

  T& operator[](int i) {
    ASSERT(i>=0 && i<num);
    return data[i];
  }
  const T& operator[](int i) const {
    ASSERT(i>=0 && i<num);
    return data[i];
  }
  T* begin() { return data; }
  T* end() { return data + num; }
  const T* begin() const { return data; }
  const T* end() const { return data + num; }

  // Makes room for exactly n elements (nothing happens if there is room).
  void reserve(int n) {
    ASSERT(n>=0);
    if (cap >= n) return;
    T* np = (T*)realloc((void*)data, (size_t)n * sizeof(T));
    ASSERT(np);
    data = np;
    cap = n;
  }

  // Inserts n elements at position at, copied from source or zero-filled.
  void insert(int at, int n, const T* source = nullptr) {
    ASSERT(n>=0);
    ASSERT(at>=0 && at<=num);
    grow(n);
    if (n == 0) return;
    memmove((void*)(data + at + n), (const void*)(data + at), (size_t)(num - at) * sizeof(T));
    num += n;
    if (source)
      memcpy((void*)(data + at), (const void*)source, (size_t)n * sizeof(T));
    else
      memset((void*)(data + at), 0, (size_t)n * sizeof(T));
  }

  void append(int n, const T* source = nullptr) { insert(num, n, source); }
  void push(const T& value) {
    insert(num, 1, &value);
    ASSERT(num>0);
  }

  // Growing reserves exactly n and appends zeroed elements; shrinking erases the tail.
  void resize(int n) {
    ASSERT(n>=0);
    if (n > num) {
      reserve(n);
      append(n - num);
    } else {
      num = n;
    }
  }

  // Removes n elements at position at, keeping the order of the rest.
  void erase(int at, int n = 1) {
    ASSERT(n>=0);
    ASSERT(at>=0 && at<=num);
    ASSERT(at+n<=num);
    memmove((void*)(data + at), (const void*)(data + at + n), (size_t)(num - at - n) * sizeof(T));
    num -= n;
  }

  // Removes the element at position at by moving the last element into its place.
  void removeUnordered(int at) {
    const int n = 1;
    ASSERT(at>=0 && at<=num);
    ASSERT(at+n<=num);
    if (at != num - 1) data[at] = data[num - 1];
    num -= 1;
  }

  T& last() {
    ASSERT(num>0);
    return data[num - 1];
  }
  T pop() {
    ASSERT(num>0);
    return data[--num];
  }
  void clear() { num = 0; }

 private:
  // Doubles the capacity, or takes count + n + 8 when doubling is not
  // enough; never less than 8.
  void grow(int n) {
    if (cap >= num + n) return;
    int newCap = cap * 2;
    if (newCap < num + n) newCap = num + n + 8;
    if (newCap < 8) newCap = 8;
    reserve(newCap);
  }
};
