// GPU time per pass, measured with timer queries.
//
// A pass is named by a string (a literal: the pointer is kept). gpu_pass
// starts timing it and ends the pass before; gpu_pass_end ends the open one.
// Query results are collected without waiting, a few frames late, and summed
// per pass until gpu_pass_take hands out the means per frame. Off by default:
// every call is then a test of one flag.
//
// A software rasteriser bins the draws and runs them when it must, so its
// timer queries charge the work to whichever pass happens to flush. Each
// pass boundary therefore also waits for the device (glFinish) and measures
// the wall time in between: with the device on the CPU that is the pass's
// true cost. The waits slow the frame down while timing is on.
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
  double ms;      // mean GPU milliseconds per frame from the timer queries
  double wallMs;  // mean wall milliseconds per frame between device waits
  double cpuMs;   // mean processor milliseconds of the whole process (all
                  // its threads, a software device's included) likewise:
                  // on a loaded machine steadier than the wall time
};
// The passes measured since the last take, in first-seen order; returns
// their count and the number of frames in *frames. Resets the sums.
int gpu_pass_take(GpuPassMean* out, int max, int* frames);
// Forgets every query (the device closes; the queries die with it).
void gpu_timing_release();
