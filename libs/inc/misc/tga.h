// Reader and writer of uncompressed 32-bit TGA images.
//
// Pixels stay exactly as stored: rows in file order (bottom row first for
// ordinary files), each pixel the file's B, G, R, A bytes in one 32-bit word.
// The image-ID field, the colour map and the origin flag are not interpreted.
#pragma once
#include <cstdint>

#include "cont/dynArray.h"
#include "misc/streams.h"

constexpr int TGA_HEADER_SIZE = 18;

// Reads the header and the pixels directly after it. Throws
// StreamIOException: "unsupported TGA format" (not type 2 with 32 bits per
// pixel), "zero-sized TGA image", or the stream's own read errors.
void readTga(InputStream& in, int& width, int& height, dynArray<uint32_t>& pixels);

// Opens the file (resolved against the program's directory) and reads it.
// False when it cannot be opened or read; the file is closed in every case.
bool loadTgaFile(const char* path, int& width, int& height, dynArray<uint32_t>& pixels);

// Writes an uncompressed 32-bit image (type 2, bottom-left origin) with the
// pixels in the same order readTga delivers them. Throws StreamIOException.
void writeTga(OutputStream& out, int width, int height, const uint32_t* pixels);
// Writes the file at the path as given; false when it cannot be written.
bool saveTgaFile(const char* path, int width, int height, const uint32_t* pixels);
