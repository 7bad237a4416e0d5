// Textures: the fixed texture table, render textures, CPU-filled textures,
// sampler state per stage, and the DDS loader.
#pragma once
#include "render/d3d_types.h"

constexpr int MAX_TEXTURES = 1000;

// A table entry. tex == 0 and !resetMark marks a free entry.
struct TextureEntry {
  unsigned tex;       // GL texture name
  int width, height;  // as requested; 0 x 0 follows the screen size, -d x -d
                      // the scene size divided by d
  int levels;
  uint32_t usage;
  D3DFORMAT format;
  D3DPOOL pool;
  // Layer-private state.
  bool resetMark;     // released by a reset, to be made again
  int allocWidth, allocHeight;  // the size the texture has now
  int allocLevels;
  unsigned char* lockBuffer;    // level-0 copy handed out by lock_texture
  int lockPitch;
  uint32_t bytes;               // memory the texture holds, all levels
};

TextureHandle create_texture(int width, int height, int levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool);
TextureHandle create_render_texture(int width, int height, int kind);
TextureHandle create_screen_texture();
// A render texture that follows the scene's size (the screen's at the
// render scale) divided by divisor, rounded up: made anew on a reset and on
// a change of render scale. kind as for create_render_texture.
TextureHandle create_scene_texture(int divisor, int kind);
TextureHandle create_managed_texture(int width, int height);
// Releases the texture; returns the remaining reference count (always 0 here).
uint32_t release_texture(TextureHandle tex);
// Level 0 for CPU writes: rows top-down, pitch bytes apart. Pixels of
// A8R8G8B8 are B, G, R, A in memory order. Without discard the buffer holds
// the current contents. Null (with a log line) for render targets.
void* lock_texture(TextureHandle tex, bool discard, int* pitch);
void unlock_texture(TextureHandle tex);
void set_texture(int stage, TextureHandle tex);
void set_texture_filter(int stage, bool linear);
void set_texture_address(int stage, int u, int v = -1, int w = -1);
// Loads a DDS file (DXT1/3/5 or 32-bit RGB) into a managed texture; fatal on
// any problem.
TextureHandle load_dds_texture(const char* fileName);

// Size of the texture as it is now (a 0 x 0 entry: the screen size).
void get_texture_size(TextureHandle tex, int* width, int* height);
// Reads level `level` back as 32-bit B, G, R, A rows top-down into dst
// (width x height x 4 bytes). For tests and captures; false on failure.
bool read_texture_pixels(TextureHandle tex, int level, void* dst, int dstBytes);
// Number of entries in use.
int texture_count();
