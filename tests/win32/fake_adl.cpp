// A stand-in for the AMD display library, built as atiadlxx.dll beside the
// GPU-load test: the four calls the game makes, with a fixed activity of
// 42 %. FAKE_ADL_CREATE=fail makes the start-up call fail.
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
bool g_created = false;
}

extern "C" {

__declspec(dllexport) int ADL_Main_Control_Create(void* (*allocate)(int), int connectedOnly) {
  const char* mode = getenv("FAKE_ADL_CREATE");
  if ((mode && strcmp(mode, "fail") == 0) || !allocate || connectedOnly != 1) return -1;
  g_created = true;
  return 0;
}

__declspec(dllexport) int ADL_Main_Control_Destroy() {
  g_created = false;
  return 0;
}

__declspec(dllexport) int ADL_Adapter_NumberOfAdapters_Get(int* count) {
  *count = 1;
  return 0;
}

// The Overdrive 5 activity record: ten int32, the first its size (40), the
// fifth the activity in percent.
__declspec(dllexport) int ADL_Overdrive5_CurrentActivity_Get(int adapter, int32_t* activity) {
  if (!g_created || adapter != 0 || !activity || activity[0] != 40) return -1;
  activity[4] = 42;
  return 0;
}
}
