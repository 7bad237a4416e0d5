// worldgen: builds a world from a seed exactly as the game's first world,
// optionally floods, erodes and simulates it, and writes its arrays and
// previews to a folder.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hmErosion.h"
#include "hmGen.h"
#include "hmMap.h"
#include "hmRandom.h"
#include "hmWater.h"
#include "misc/log.h"
#include "worldExport.h"

namespace {

// A run that fails on arguments exits with 2, so callers can tell it apart from an output failure,
// which exits with 1.
constexpr int EXIT_BAD_ARGS = 2;
constexpr int EXIT_OUTPUT_FAILED = 1;
// Each --steps step passes this to ease_terrain and update_water, so 200 steps simulate 10
// seconds.
constexpr float STEP_SECONDS = 0.05f;
constexpr long MAX_STEPS = 10000000;
// Used for the error texts and also as the size of the staging and kept path buffers.
constexpr int ERR_SIZE = 4352;

const char* const USAGE =
    "usage: worldgen [--seed N] [--out DIR] [--water A] [--steps S] [--erode] [--stages]\n"
    "  --seed N    generator state to start from (default: the performance counter)\n"
    "  --out DIR   output folder (default: world)\n"
    "  --water A   add water of depth A to every cell after generation (A >= 0)\n"
    "  --steps S   simulate S steps of 0.05 s (land easing and water flow)\n"
    "  --erode     run the developer erosion (92160 droplets) after generation\n"
    "  --stages    also write the raw arrays after every generator stage\n";

struct Options {
  bool has_seed = false;
  uint64_t seed = 0;
  std::string out = "world";
  bool has_water = false;
  float water = 0.0f;
  long steps = 0;
  bool erode = false;
  bool stages = false;
};

bool parse_u64(const char* s, uint64_t& v) {
  // strtoull itself accepts leading blanks and a minus sign (which wraps to a huge value), so a
  // first character that is not a digit is refused here.
  if (!s || !*s || *s < '0' || *s > '9') return false;  // no sign, no blanks
  errno = 0;
  char* end = nullptr;
  unsigned long long r = strtoull(s, &end, 10);
  // ERANGE catches a value too large for 64 bits, and a non-null *end catches trailing text, as in
  // "12x".
  if (errno || *end) return false;
  v = r;
  return true;
}

bool parse_float(const char* s, float& v) {
  if (!s || !*s) return false;
  errno = 0;
  char* end = nullptr;
  double r = strtod(s, &end);
  // Values above 1e30 in magnitude are refused, so the cast to float below never overflows.
  if (errno || *end || !std::isfinite(r) || std::fabs(r) > 1e30) return false;
  v = (float)r;
  return true;
}

// Returns 0 to go on, or the exit code (usage shown on bad arguments).
int parse_args(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    // next is null after the last argument; both parsers return false on null, so a trailing
    // "--seed" is a usage error.
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      fputs(USAGE, stdout);
      // -1 marks help as shown, and main turns it into exit status 0.
      return -1;
    } else if (!strcmp(a, "--erode")) {
      o.erode = true;
    } else if (!strcmp(a, "--stages")) {
      o.stages = true;
    } else if (!strcmp(a, "--seed")) {
      if (!parse_u64(next, o.seed)) {
        fprintf(stderr, "worldgen: --seed needs an unsigned decimal number\n%s", USAGE);
        return EXIT_BAD_ARGS;
      }
      o.has_seed = true;
      i++;
    } else if (!strcmp(a, "--out")) {
      if (!next || !*next) {
        fprintf(stderr, "worldgen: --out needs a folder name\n%s", USAGE);
        return EXIT_BAD_ARGS;
      }
      o.out = next;
      i++;
    } else if (!strcmp(a, "--water")) {
      if (!parse_float(next, o.water) || o.water < 0.0f) {
        fprintf(stderr, "worldgen: --water needs a depth >= 0\n%s", USAGE);
        return EXIT_BAD_ARGS;
      }
      o.has_water = true;
      i++;
    } else if (!strcmp(a, "--steps")) {
      uint64_t s = 0;
      // The bound is checked on the 64-bit value before narrowing to long, so a huge count cannot
      // wrap.
      if (!parse_u64(next, s) || s > (uint64_t)MAX_STEPS) {
        fprintf(stderr, "worldgen: --steps needs a count from 0 to %ld\n%s", MAX_STEPS, USAGE);
        return EXIT_BAD_ARGS;
      }
      o.steps = (long)s;
      i++;
    } else {
      fprintf(stderr, "worldgen: unknown argument '%s'\n%s", a, USAGE);
      return EXIT_BAD_ARGS;
    }
  }
  return 0;
}

// Stage dumps: written from the generator's stage hook.
std::string g_stage_root;
// Latches the first failure: later stage calls return at once, so g_stage_err keeps the first
// message.
bool g_stage_failed = false;
char g_stage_err[ERR_SIZE];

void dump_stage(int stage, const char* name) {
  if (g_stage_failed) return;
  char sub[64];
  // Stage 3 named x gives "03-x"; the two-digit number keeps the folders in stage order when
  // sorted by name.
  snprintf(sub, sizeof(sub), "%02d-%s", stage, name);
  // The dumps go inside the staging folder, so they are moved into place or discarded along with
  // the run.
  std::string dir = g_stage_root + "/" + sub;
  if (!make_output_dir(dir.c_str(), g_stage_err, ERR_SIZE) || !export_raw_arrays(dir.c_str(), g_stage_err, ERR_SIZE))
    g_stage_failed = true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int rc = parse_args(argc, argv, o);
  if (rc < 0) return 0;
  if (rc) return rc;

  char err[ERR_SIZE];
  char staging[ERR_SIZE];
  // The staging folder must exist before generation, since the stage dumps write into it, and a
  // bad target fails before any generation work.
  if (!begin_output(o.out.c_str(), staging, ERR_SIZE, err, ERR_SIZE)) {
    fprintf(stderr, "worldgen: %s\n", err);
    return EXIT_OUTPUT_FAILED;
  }

  // Without a seed, start where the game would: from the performance counter.
  rnd_state = o.has_seed ? o.seed : (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
  // The starting state is kept apart because generation advances rnd_state; the summary gets this
  // seed, while rnd_state holds the final state.
  uint64_t seed = rnd_state;
  logLine("game_rnd_seed=%llu;", (unsigned long long)rnd_state);

  if (o.stages) {
    g_stage_root = staging;
    set_stage_hook(dump_stage);
  }
  create_world();
  set_stage_hook(nullptr);
  // A failed dump throws away the whole staging folder, including the dumps already written.
  if (g_stage_failed) {
    discard_output(staging);
    fprintf(stderr, "worldgen: %s\n", g_stage_err);
    return EXIT_OUTPUT_FAILED;
  }

  if (o.has_water) add_water_everywhere(o.water);
  if (o.erode) {
    erode_droplets(EROSION_DROPLETS, DEFAULT_EROSION_PARAMS);
    exchange_height_and_target();
  }
  // Each step eases the terrain before the water flows over it.
  for (long s = 0; s < o.steps; s++) {
    ease_terrain(STEP_SECONDS);
    update_water(STEP_SECONDS);
  }

  // Everything goes into the new folder; the old world stays whole until
  // the new one is complete.
  char kept[ERR_SIZE];
  // Short-circuit order: the first failing export stops the rest and leaves its message in err,
  // and finish_output runs only once all three files are written.
  if (!export_raw_arrays(staging, err, ERR_SIZE) || !export_previews(staging, err, ERR_SIZE) ||
      !export_summary(staging, seed, err, ERR_SIZE) ||
      !finish_output(staging, o.out.c_str(), kept, ERR_SIZE, err, ERR_SIZE)) {
    discard_output(staging);
    fprintf(stderr, "worldgen: %s\n", err);
    return EXIT_OUTPUT_FAILED;
  }
  // finish_output puts "" in kept when nothing was kept.
  if (kept[0]) logLine("the previous folder held other files: kept as %s", kept);
  logLine("wrote world to %s", o.out.c_str());
  return 0;
}
