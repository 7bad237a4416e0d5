// Fuzz entry points, shared by the libFuzzer builds and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>

// One script's text through compile and call in a fresh VM.
int runFuzzInput(const uint8_t *data, size_t size);
// A regular expression and a text (split by the first byte) through compile, search and match.
int runRexFuzzInput(const uint8_t *data, size_t size);
