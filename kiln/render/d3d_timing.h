// GPU time per pass, measured with timer queries.
//
// A pass is named by a string (a literal: the pointer is kept). gpu_pass
// starts timing it and ends the pass before; gpu_pass_end ends the open one.
// Results are collected without waiting, a few frames late, and summed per
// pass until gpu_pass_take hands out the means per frame. Off by default:
// every call is then a test of one flag.
#pragma once

constexpr int MAX_GPU_PASSES = 24;

void gpu_timing_enable(bool on);
bool gpu_timing_enabled();

void gpu_pass(const char* name);
void gpu_pass_end();
// Closes the frame's set of queries (render_frame calls it; a bench that
// draws outside render_frame calls it after each of its frames).
void gpu_timing_frame_end();

struct GpuPassMean {
  const char* name;
  double ms;  // mean GPU milliseconds per frame over the frames taken
};
// The passes measured since the last take, in first-seen order; returns
// their count and the number of frames in *frames. Resets the sums.
int gpu_pass_take(GpuPassMean* out, int max, int* frames);
// Forgets every query (the device closes; the queries die with it).
void gpu_timing_release();
