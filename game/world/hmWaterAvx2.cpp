// The water row kernels built with AVX2 (this file alone is compiled with
// -mavx2); hmWater.cpp calls them only on CPUs that have it.
#define WATER_ROWS_NS water_rows_avx2
#include "hmWaterRows.h"

const WaterRowKernels WATER_ROWS_AVX2 = water_rows_avx2::KERNELS;
