/*
 * Holds the process-wide world seed and window title and builds the fatal-error box from them;
 * installErrorBox hands showErrorBox to the error handler, and each box reads g_title when shown,
 * so a later setAppTitle changes the caption.
 */
#include "app/appFrame.h"

#include "misc/log.h"
#include "misc/utils.h"
#include "platform/platform.h"

namespace {

uint64_t g_worldSeed = DEFAULT_WORLD_SEED;
const char* g_title = WINDOW_TITLE;

// The caption buffer is ERROR_CAPTION_SIZE bytes, matching what formatErrorCaption expects.
void showErrorBox(const char* text) {
  char caption[ERROR_CAPTION_SIZE];
  formatErrorCaption(caption, sizeof caption);
  platform_message_box(caption, text);
}

}  // namespace

uint64_t worldSeed() { return g_worldSeed; }
void setWorldSeed(uint64_t seed) { g_worldSeed = seed; }

const char* appTitle() { return g_title; }
// A null title restores WINDOW_TITLE, so appTitle and the caption never see null.
void setAppTitle(const char* title) { g_title = title ? title : WINDOW_TITLE; }

void formatErrorCaption(char* out, int outSize) { formatText(out, outSize, "%s - FATAL ERROR", g_title); }

void installErrorBox() { setErrorBoxHandler(showErrorBox); }
