// The DDS file rules of the texture loader, apart from the device so that
// they can be checked (and fuzzed) without a GL context.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/d3d_types.h"

constexpr int DDS_DATA_OFFSET = 128;  // magic and header; the levels follow

struct DdsInfo {
  int width, height, mips;
  D3DFORMAT format;        // DXT1/3/5, A8R8G8B8 or X8R8G8B8
  int blockBytes;          // bytes per 4 x 4 block; 0 for the 32-bit formats
  uint32_t level0Bytes;    // 0: the file holds no level data (left undefined)
  uint32_t mipCountField;  // the header's mip count as stored, for messages
};

enum class DdsResult {
  OK,
  NOT_DDS,           // not a DDS we can load, or data missing
  INVALID_MIP_COUNT  // more levels than the size has (a full chain ends at 1 x 1)
};

DdsResult parse_dds(const unsigned char* data, size_t size, DdsInfo* out);

// Bytes of the given level (its size already halved) of the parsed file.
uint64_t dds_level_bytes(const DdsInfo& info, int level, int w, int h);
// Levels of a full mip chain of w x h, down to 1 x 1.
int dds_full_chain_levels(int w, int h);
