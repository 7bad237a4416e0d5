// Fuzz entry points for the file readers, shared by the libFuzzer builds and
// the replay test. Each returns 0; a broken invariant traps.
#pragma once

#include <cstddef>
#include <cstdint>

int runTgaFuzzInput(const uint8_t *data, size_t size);          // TGA reader over a memory stream
int runDdsFuzzInput(const uint8_t *data, size_t size);          // DDS header rules and level layout
int runShaderCacheFuzzInput(const uint8_t *data, size_t size);  // shader cache file checks
int runSettingsFuzzInput(const uint8_t *data, size_t size);     // settings store text
