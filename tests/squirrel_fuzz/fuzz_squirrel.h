// Runs one fuzz input (a script's text) through compile and call in a fresh VM.
#pragma once

#include <cstddef>
#include <cstdint>

int runFuzzInput(const uint8_t *data, size_t size);
