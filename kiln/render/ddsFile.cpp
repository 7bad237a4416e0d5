// DDS header checks: which files the loader takes, and where their levels lie.
#include "render/ddsFile.h"

namespace {

constexpr uint32_t DDS_MAGIC = 0x20534444;  // "DDS "
constexpr uint32_t DDS_HEADER_SIZE = 124, DDS_PIXELFORMAT_SIZE = 32;
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                   DDSD_PIXELFORMAT = 0x1000, DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;
constexpr uint32_t MAX_DDS_SIDE = 65536;

uint32_t readU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t blockLevelBytes(int blockBytes, int w, int h) {
  const uint32_t bw = uint32_t(w + 3) / 4, bh = uint32_t(h + 3) / 4;
  return bw * bh * uint32_t(blockBytes);
}

}  // namespace

int dds_full_chain_levels(int w, int h) {
  int levels = 1;
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    levels++;
  }
  return levels;
}


uint64_t dds_level_bytes(const DdsInfo& info, int level, int w, int h) {
  // The 32-bit formats are read as tightly packed rows whatever pitch the
  // header states; a compressed level 0 takes the header's size.
  if (!info.blockBytes) return uint64_t(w) * uint64_t(h) * 4;
  return level == 0 ? info.level0Bytes : blockLevelBytes(info.blockBytes, w, h);
}

DdsResult parse_dds(const unsigned char* data, size_t size, DdsInfo* out) {
  if (size < size_t(DDS_DATA_OFFSET)) return DdsResult::NOT_DDS;
  const unsigned char* h = data + 4;
  if (readU32(data) != DDS_MAGIC || readU32(h + 0) != DDS_HEADER_SIZE || readU32(h + 72) != DDS_PIXELFORMAT_SIZE)
    return DdsResult::NOT_DDS;
  const uint32_t flags = readU32(h + 4);
  const uint32_t need = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  if ((flags & need) != need) return DdsResult::NOT_DDS;
  if ((flags & DDSD_PITCH) && (flags & DDSD_LINEARSIZE)) return DdsResult::NOT_DDS;
  const uint32_t height = readU32(h + 8), width = readU32(h + 12), pitchOrLinear = readU32(h + 16);
  const uint32_t mipCount = readU32(h + 24);
  const uint32_t pfFlags = readU32(h + 76), fourCC = readU32(h + 80), bits = readU32(h + 84);
  const uint32_t rMask = readU32(h + 88), gMask = readU32(h + 92), bMask = readU32(h + 96), aMask = readU32(h + 100);
  const uint32_t caps = readU32(h + 104), caps2 = readU32(h + 108);
  if (!(caps & DDSCAPS_TEXTURE) || caps2 != 0) return DdsResult::NOT_DDS;
  // Sizes beyond any texture limit are refused here rather than overflowing.
  if (width == 0 || height == 0 || width > MAX_DDS_SIDE || height > MAX_DDS_SIDE) return DdsResult::NOT_DDS;
  out->width = int(width);
  out->height = int(height);
  out->mipCountField = mipCount;
  if (pfFlags & DDPF_FOURCC) {
    if (fourCC != D3DFMT_DXT1 && fourCC != D3DFMT_DXT3 && fourCC != D3DFMT_DXT5) return DdsResult::NOT_DDS;
    out->format = fourCC;
    out->blockBytes = fourCC == D3DFMT_DXT1 ? 8 : 16;
  } else {
    if (!(pfFlags & DDPF_RGB) || rMask != 0x00FF0000 || gMask != 0x0000FF00 || bMask != 0x000000FF || bits != 32)
      return DdsResult::NOT_DDS;
    if ((pfFlags & DDPF_ALPHAPIXELS) && aMask != 0xFF000000) return DdsResult::NOT_DDS;
    out->format = (pfFlags & DDPF_ALPHAPIXELS) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    out->blockBytes = 0;
  }
  // A stored count of 0 means one level, as writers that set the flag
  // without a count intend. More levels than the chain down to 1 x 1 has
  // is a damaged header, not a different kind of file.
  if (caps & DDSCAPS_MIPMAP) {
    if (mipCount > uint32_t(dds_full_chain_levels(out->width, out->height))) return DdsResult::INVALID_MIP_COUNT;
    out->mips = mipCount ? int(mipCount) : 1;
  } else {
    out->mips = 1;
  }
  if (flags & DDSD_PITCH) {
    const uint64_t bytes = uint64_t(pitchOrLinear) * height;
    out->level0Bytes = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes);
  } else if (flags & DDSD_LINEARSIZE) {
    out->level0Bytes = pitchOrLinear;
  } else if (out->blockBytes) {
    out->level0Bytes = blockLevelBytes(out->blockBytes, out->width, out->height);
  } else {
    const uint64_t bytes = uint64_t(width) * height * 4;
    out->level0Bytes = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes);
  }
  // Every level's data must lie inside the file.
  uint64_t total = 0;
  int w = out->width, hh = out->height;
  for (int i = 0; i < out->mips && out->level0Bytes; i++) {
    total += dds_level_bytes(*out, i, w, hh);
    w = w > 1 ? w / 2 : 1;
    hh = hh > 1 ? hh / 2 : 1;
  }
  return total <= size - DDS_DATA_OFFSET ? DdsResult::OK : DdsResult::NOT_DDS;
}
