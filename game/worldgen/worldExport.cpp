// Raw array dumps, PNG previews and the summary text of a world.
#include "worldExport.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "hmGen.h"
#include "hmMap.h"
#include "hmRandom.h"
#include "platform/platform_files.h"
#include "pngWrite.h"

static_assert(std::endian::native == std::endian::little, "raw arrays are written as they lie in memory");

namespace {

// Formats "what path: why", cut to size by snprintf; for a long path the result reads e.g. "path
// too long: out/world: height.f32".
void set_err(char* err, int size, const char* what, const char* path, const char* why) {
  snprintf(err, (size_t)size, "%s %s: %s", what, path, why);
}

// False when snprintf fails or would truncate: with size 4096 the joined path may be at most 4095
// characters.
bool join(char* out, size_t size, const char* dir, const char* name) {
  int n = snprintf(out, size, "%s/%s", dir, name);
  return n > 0 && (size_t)n < size;
}

// Creates or truncates dir/name and writes all bytes; on any failure err names the full path and
// the reason.
bool write_file(const char* dir, const char* name, const void* data, size_t bytes, char* err, int err_size) {
  char path[4096];
  if (!join(path, sizeof(path), dir, name)) {
    set_err(err, err_size, "path too long:", dir, name);
    return false;
  }
  FILE* f = fopen(path, "wb");
  if (!f) {
    set_err(err, err_size, "can't write", path, strerror(errno));
    return false;
  }
  // Buffered data may fail only when fclose writes it: the cause is the
  // errno of whichever call failed first (disk full is ENOSPC, not EIO).
  errno = 0;
  bool ok = fwrite(data, 1, bytes, f) == bytes;
  // A short fwrite keeps its own errno even if fclose fails too, so the first failure is reported.
  int e = ok ? 0 : errno;
  if (fclose(f) != 0) {
    if (ok) e = errno;
    ok = false;
  }
  // A failure that set no errno is reported as EIO.
  if (!ok) set_err(err, err_size, "can't write", path, strerror(e ? e : EIO));
  return ok;
}

// Writes rows of 8-bit RGB or 16-bit grey (samples already big-endian).
bool write_png(const char* dir, const char* name, const uint8_t* pixels, int bit_depth, int color_type,
               size_t row_bytes, char* err, int err_size) {
  // Every preview is a HMAP_SIZE square; encoding errors name only the file, since no path was
  // joined yet.
  std::vector<uint8_t> png;
  if (!png_encode(pixels, HMAP_SIZE, HMAP_SIZE, bit_depth, color_type, row_bytes, &png)) {
    set_err(err, err_size, "can't write", name, "PNG encoding failed");
    return false;
  }
  return write_file(dir, name, png.data(), png.size(), err, err_size);
}

}  // namespace

// The second check rejects a path that does not end up being a directory even when no error was
// reported.
bool make_output_dir(const char* dir, char* err, int err_size) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    set_err(err, err_size, "can't create output folder", dir, ec.message().c_str());
    return false;
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    set_err(err, err_size, "can't use output folder", dir, "not a folder");
    return false;
  }
  return true;
}

// The && chain stops at the first failing file, so err describes that file and the files before it
// stay written.
bool export_raw_arrays(const char* dir, char* err, int err_size) {
  return write_file(dir, "height.f32", hm_height, sizeof(hm_height), err, err_size) &&
         write_file(dir, "target_height.f32", hm_target_height, sizeof(hm_target_height), err, err_size) &&
         write_file(dir, "water.f32x4", hm_water, sizeof(hm_water), err, err_size) &&
         write_file(dir, "layers.bin", hm_layers, sizeof(hm_layers), err, err_size) &&
         write_file(dir, "surface.bin", hm_surface, sizeof(hm_surface), err, err_size);
}

// Heights map linearly from the lowest (0) to the highest (65535), rounded by the + 0.5: with
// range 10..20 a height of 15 gives 0.5 * 65535 + 0.5 = 32768. A flat map (span 0) comes out all
// black.
bool export_previews(const char* dir, char* err, int err_size) {
  HeightRange r = height_range();
  double span = (double)r.highest - (double)r.lowest;
  std::vector<uint8_t> grey((size_t)HMAP_CELLS * 2);
  for (int i = 0; i < HMAP_CELLS; i++) {
    double v = span > 0.0 ? ((double)hm_height[i] - r.lowest) / span * 65535.0 + 0.5 : 0.0;
    uint16_t s = (uint16_t)(v < 0.0 ? 0.0 : v > 65535.0 ? 65535.0 : v);
    grey[(size_t)i * 2] = (uint8_t)(s >> 8);  // PNG samples are big-endian
    grey[(size_t)i * 2 + 1] = (uint8_t)(s & 255);
  }
  if (!write_png(dir, "height.png", grey.data(), 16, PNG_GREY, HMAP_SIZE * 2, err, err_size)) return false;

  std::vector<uint8_t> rgb((size_t)HMAP_CELLS * 3);
  for (int i = 0; i < HMAP_CELLS; i++) {
    Float4 c = unpack_color(hm_surface[i].color), o = unpack_color(hm_surface[i].overlay);
    // The overlay is mixed in by its alpha o.w: 0 leaves the base colour, 1 replaces it, 0.5 gives
    // the midpoint; the result is forced opaque.
    Float4 m = {c.x + (o.x - c.x) * o.w, c.y + (o.y - c.y) * o.w, c.z + (o.z - c.z) * o.w, 1.0f};
    uint32_t p = pack_color(m);
    // Bits 16..23, 8..15 and 0..7 of the packed colour become the three samples of the pixel, in
    // that order.
    rgb[(size_t)i * 3] = (uint8_t)(p >> 16);
    rgb[(size_t)i * 3 + 1] = (uint8_t)(p >> 8);
    rgb[(size_t)i * 3 + 2] = (uint8_t)p;
  }
  return write_png(dir, "colour.png", rgb.data(), 8, PNG_RGB, HMAP_SIZE * 3, err, err_size);
}

double total_water() {
  // Summed in double so that rounding stays small across all cells.
  double sum = 0.0;
  for (const WaterCell& w : hm_water) sum += w.depth;
  return sum;
}

bool export_summary(const char* dir, uint64_t seed, char* err, int err_size) {
  HeightRange r = height_range();
  char text[512];
  // %.9g prints enough digits to read each float back exactly; rnd_state is the generator state at
  // the time of writing.
  int n = snprintf(text, sizeof(text),
                   "seed=%llu\nheight_min=%.9g\nheight_max=%.9g\nwater_volume=%.9g\nrnd_state=%llu\n",
                   (unsigned long long)seed, r.lowest, r.highest, total_water(), (unsigned long long)rnd_state);
  return write_file(dir, "world.txt", text, (size_t)n, err, err_size);
}

namespace {

// Names a finished run writes: the raw arrays, previews, summary and the
// numbered stage folders ("NN-name").
bool is_world_file(const std::filesystem::path& p) {
  static const char* const NAMES[] = {"height.f32", "target_height.f32", "water.f32x4", "layers.bin",
                                      "surface.bin", "height.png", "colour.png", "world.txt"};
  const std::string name = p.filename().string();
  for (const char* n : NAMES)
    if (name == n) return true;
  // Two digits, a dash and at least one more character: "03-erosion" matches, "3-erosion" and
  // "03-" do not.
  return name.size() > 3 && name[0] >= '0' && name[0] <= '9' && name[1] >= '0' && name[1] <= '9' && name[2] == '-';
}

}  // namespace

// Checks the target, creates its parent, and sets staging to a new folder beside it named after
// the target plus ".new-" and a unique suffix, so that finish_output can rename within one parent
// folder.
bool begin_output(const char* target, char* staging, int staging_size, char* err, int err_size) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path t = fs::path(target).lexically_normal();
  // A target ending in a separator, such as "out/", normalises to a path with an empty filename
  // and is refused.
  if (t.filename().empty()) {
    set_err(err, err_size, "can't use output folder", target, "no folder name");
    return false;
  }
  // is_symlink also catches a link whose target is missing, which then fails the directory test.
  if (fs::exists(t, ec) || fs::is_symlink(t, ec)) {
    if (!fs::is_directory(t, ec)) {
      set_err(err, err_size, "can't use output folder", target, "not a folder");
      return false;
    }
    if (!platform_folder_writable(target)) {
      set_err(err, err_size, "can't use output folder", target, strerror(errno));
      return false;
    }
  }
  // A bare name such as "world" has no parent and is placed in the current folder.
  const fs::path parent = t.has_parent_path() ? t.parent_path() : fs::path(".");
  fs::create_directories(parent, ec);
  if (ec || !fs::is_directory(parent, ec)) {
    set_err(err, err_size, "can't create output folder", target, ec ? ec.message().c_str() : "not a folder");
    return false;
  }
  const std::string pattern = (parent / (t.filename().string() + ".new-XXXXXX")).string();
  // The copy needs room for the terminating zero, hence >=.
  if ((int)pattern.size() >= staging_size) {
    set_err(err, err_size, "path too long:", target, "");
    return false;
  }
  memcpy(staging, pattern.c_str(), pattern.size() + 1);
  if (!platform_make_unique_folder(staging)) {
    set_err(err, err_size, "can't create output folder beside", target, strerror(errno));
    return false;
  }
  return true;
}

// With no target a plain rename suffices; otherwise the folders are exchanged and staging then
// holds the previous world, which is deleted only if it contains nothing but world files and is
// otherwise renamed ".old-" and reported in kept.
bool finish_output(const char* staging, const char* target, char* kept, int kept_size, char* err, int err_size) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // kept stays empty unless a previous folder is preserved.
  if (kept && kept_size > 0) kept[0] = 0;
  if (!fs::exists(target, ec)) {
    if (rename(staging, target) != 0) {
      set_err(err, err_size, "can't move the new world to", target, strerror(errno));
      return false;
    }
    return true;
  }
  // Swap the two folders in one step, so that the target is never missing.
  if (!platform_exchange_folders(target, staging)) {
    set_err(err, err_size, "can't move the new world to", target, strerror(errno));
    return false;
  }
  bool onlyOurs = true;
  for (const auto& e : fs::directory_iterator(staging, ec))
    if (!is_world_file(e.path())) onlyOurs = false;
  // An error while listing also keeps the folder rather than deleting unknown contents.
  if (onlyOurs && !ec) {
    fs::remove_all(staging, ec);
    return true;
  }
  std::string old = staging;
  old.replace(old.rfind(".new-"), 5, ".old-");
  // If the rename fails, kept reports the ".new-" path the old world now lies in.
  if (rename(staging, old.c_str()) != 0) old = staging;
  if (kept && kept_size > 0) snprintf(kept, (size_t)kept_size, "%s", old.c_str());
  return true;
}

void discard_output(const char* staging) {
  std::error_code ec;
  // Errors are ignored: a folder left behind does not change the caller's outcome.
  std::filesystem::remove_all(staging, ec);
}
