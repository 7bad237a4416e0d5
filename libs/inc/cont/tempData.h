// tempData: one scratch block of a size fixed by its type, taken and given
// back explicitly. Taking it twice or giving it back untaken is an ASSERT.
#pragma once
#include <cstdlib>

#include "misc/log.h"

template <class T>
struct tempData {
  T* data = nullptr;

  tempData() = default;
  tempData(const tempData&) = delete;
  tempData& operator=(const tempData&) = delete;
  ~tempData() { free(data); }

  T* take() {
    ASSERT(!data);
    data = (T*)calloc(1, sizeof(T));
    ASSERT(data);
    return data;
  }
  void giveBack() {
    ASSERT(data);
    free(data);
    data = nullptr;
  }
  bool taken() const { return data != nullptr; }
};
