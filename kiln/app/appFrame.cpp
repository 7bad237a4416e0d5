#include "app/appFrame.h"

#include "misc/log.h"
#include "misc/utils.h"
#include "platform/platform.h"

namespace {

uint64_t g_worldSeed = DEFAULT_WORLD_SEED;

void showErrorBox(const char* text) {
  char caption[ERROR_CAPTION_SIZE];
  formatErrorCaption(caption, sizeof caption);
  platform_message_box(caption, text);
}

}  // namespace

uint64_t worldSeed() { return g_worldSeed; }
void setWorldSeed(uint64_t seed) { g_worldSeed = seed; }

void formatErrorCaption(char* out, int outSize) { formatText(out, outSize, "%s - FATAL ERROR", WINDOW_TITLE); }

void installErrorBox() { setErrorBoxHandler(showErrorBox); }
