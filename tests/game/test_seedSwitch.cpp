#include <gtest/gtest.h>

#include <vector>

#include "app/settings.h"

// "-seed N" sets the world seed; a missing or malformed number is ignored
// and leaves the next argument to be read as a switch of its own.
TEST(SeedSwitch, ParsesUnsignedDecimalOnly) {
  struct Case {
    std::vector<const char*> args;
    bool given;
    uint64_t seed;
    int width;  // shows whether a following "-360" was still applied
  };
  const Case cases[] = {
      {{"game", "-seed", "12345"}, true, 12345, 0},
      {{"game", "-seed", "0", "-360"}, true, 0, 640},
      {{"game", "-seed", "18446744073709551615"}, true, UINT64_MAX, 0},
      {{"game", "-seed", "18446744073709551616"}, false, 0, 0},  // one too many
      {{"game", "-seed", "-360"}, false, 0, 640},
      {{"game", "-seed", "12a"}, false, 0, 0},
      {{"game", "-seed", ""}, false, 0, 0},
      {{"game", "-seed"}, false, 0, 0},
      {{"game", "-seed", "7", "-seed", "9"}, true, 9, 0},  // the later one wins
      {{"game", "-Seed", "7"}, false, 0, 0},               // case-sensitive
  };
  for (const Case& c : cases) {
    resetSettings();
    applyCommandLine((int)c.args.size(), c.args.data());
    const char* last = c.args.back();
    EXPECT_EQ(appSettings().seedGiven, c.given) << last;
    EXPECT_EQ(appSettings().seed, c.seed) << last;
    EXPECT_EQ(appSettings().width, c.width) << last;
  }
  resetSettings();
}
