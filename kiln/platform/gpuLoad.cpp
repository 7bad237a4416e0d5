// GPU load from the vendor library, the amdgpu busy file or the NVIDIA
// management library; see gpuLoad.h.
#include "platform/gpuLoad.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "misc/log.h"
#include "platform/platform.h"

namespace {

// The upper bound of a valid reading. Values above it are rejected by both parsePercent and the
// management-library query.
constexpr int MAX_PERCENT = 100;
// The size of the source text and of the path buffers. A busy-file path that does not fit is
// skipped.
constexpr int SOURCE_TEXT_SIZE = 512;

// ---- the AMD display library --------------------------------------------

// ADL_Main_Control_Create's flag: enumerate connected adapters only.
constexpr int ADL_CONNECTED_ADAPTERS_ONLY = 1;
constexpr int ADL_OK = 0;
constexpr int ADL_ADAPTER = 0;
// Overdrive 5 activity record: ten int32 (size, engine clock, memory clock,
// voltage, activity percent, ...).
constexpr int ADL_ACTIVITY_WORDS = 10;
// The percent's word in the activity record. Word 0 carries the record's size in bytes, which
// gpu_load_query sets before each call.
constexpr int ADL_ACTIVITY_PERCENT_WORD = 4;

using AdlMalloc = void* (*)(int size);
using AdlCreate = int (*)(AdlMalloc callback, int enumConnectedAdapters);
using AdlDestroy = int (*)();
using AdlActivityGet = int (*)(int adapterIndex, int32_t* activity);

// The library allocates its answers through this and frees them itself.
void* adlAllocate(int size) { return malloc(size > 0 ? size_t(size) : 1); }

// ---- the NVIDIA management library ----------------------------------------

constexpr int NVML_SUCCESS = 0;
constexpr unsigned NVML_DEVICE = 0;
// The layout the utilization query fills: two unsigned percentages.
struct NvmlUtilization {
  unsigned gpu;     // percent of the last sample period the GPU was busy
  unsigned memory;
};
using NvmlInit = int (*)();
using NvmlShutdown = int (*)();
using NvmlDeviceByIndex = int (*)(unsigned index, void** device);
using NvmlUtilizationGet = int (*)(void* device, NvmlUtilization* utilization);

// Holds the one open source. Only the members that source uses are set; the others keep their
// defaults until gpu_load_close resets the whole struct.
struct GpuLoadState {
  GpuLoadSource source = GPU_LOAD_NONE;
  void* library = nullptr;
  // vendor library
  AdlDestroy adlDestroy = nullptr;
  AdlActivityGet adlActivity = nullptr;
  // kernel busy file, kept open and re-read from its start
  int busyFile = -1;
  // management library
  NvmlShutdown nvmlShutdown = nullptr;
  NvmlUtilizationGet nvmlUtilization = nullptr;
  void* nvmlDevice = nullptr;
  char text[SOURCE_TEXT_SIZE] = "none";
};
GpuLoadState g_gpu;

template <class Fn>
Fn symbol(void* library, const char* name) {
  return reinterpret_cast<Fn>(platform_library_symbol(library, name));
}

// The second name is tried only when the first fails to load and a second name exists (Windows).
// The adapter-count symbol is only checked for presence, never called. If init fails, the library
// is freed again.
bool openVendorLibrary() {
  const char* name = GPU_LOAD_VENDOR_LIBRARY_NAME;
  void* lib = platform_load_library(name);
  if (!lib && GPU_LOAD_VENDOR_LIBRARY_NAME_2) {
    name = GPU_LOAD_VENDOR_LIBRARY_NAME_2;
    lib = platform_load_library(name);
  }
  if (!lib) return false;
  auto create = symbol<AdlCreate>(lib, "ADL_Main_Control_Create");
  auto destroy = symbol<AdlDestroy>(lib, "ADL_Main_Control_Destroy");
  void* count = platform_library_symbol(lib, "ADL_Adapter_NumberOfAdapters_Get");
  auto activity = symbol<AdlActivityGet>(lib, "ADL_Overdrive5_CurrentActivity_Get");
  bool ok = create && destroy && count && activity;
  if (ok && create(adlAllocate, ADL_CONNECTED_ADAPTERS_ONLY) != ADL_OK) {
    logLine("ADL_Main_Control_Create failed!");
    ok = false;
  }
  if (!ok) {
    platform_free_library(lib);
    return false;
  }
  g_gpu.library = lib;
  g_gpu.adlDestroy = destroy;
  g_gpu.adlActivity = activity;
  // Records which of the two names actually loaded.
  snprintf(g_gpu.text, sizeof g_gpu.text, "%s", name);
  return true;
}

#ifndef _WIN32
// Parses a busy file's contents: a decimal percent and a line feed.
bool parsePercent(const char* text, int* percent) {
  // Example: "37\n" gives 37. "37%" fails on the leftover '%', "101\n" fails the range check, and
  // "" fails because end == text.
  char* end = nullptr;
  const long value = strtol(text, &end, 10);
  if (end == text || value < 0 || value > MAX_PERCENT) return false;
  while (*end == '\n' || *end == ' ') end++;
  if (*end) return false;
  *percent = int(value);
  return true;
}

bool readBusyFile(int fd, int* percent) {
  char buf[32];
  // pread at offset 0 re-reads from the start without moving the file position, so one descriptor
  // serves every query. At most 31 bytes are read, which leaves room for the terminator.
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return false;
  buf[n] = 0;
  return parsePercent(buf, percent);
}

// "card" followed by digits only: the cards themselves, not their
// connectors ("card0-DP-1").
int cardNumber(const char* name) {
  // Examples: "card0" gives 0 and "card12" gives 12. "card0-DP-1" gives -1 at the '-', and a bare
  // "card" gives -1. The digit loop stops before n * 10 could pass INT_MAX.
  if (strncmp(name, "card", 4) != 0 || !name[4]) return -1;
  long n = 0;
  for (const char* c = name + 4; *c; c++) {
    if (*c < '0' || *c > '9' || n > INT_MAX / 10) return -1;
    n = n * 10 + (*c - '0');
  }
  return n > INT_MAX ? -1 : int(n);
}

bool openBusyFile(const char* drmRoot) {
  if (!drmRoot) return false;
  DIR* dir = opendir(drmRoot);
  if (!dir) return false;
  // The lowest-numbered card whose busy file reads as a percent.
  int best = -1, bestFd = -1;
  char path[SOURCE_TEXT_SIZE] = "";
  while (const dirent* e = readdir(dir)) {
    const int card = cardNumber(e->d_name);
    // Cards numbered at or above the best so far are skipped, so readdir's unordered listing still
    // ends at the lowest usable card. Example: card1 is read first, then card0; card1's descriptor
    // is closed and card0's is kept.
    if (card < 0 || (best >= 0 && card >= best)) continue;
    char candidate[SOURCE_TEXT_SIZE];
    const int len = snprintf(candidate, sizeof candidate, "%s/%s/device/%s", drmRoot, e->d_name, GPU_LOAD_BUSY_FILE);
    if (len <= 0 || len >= int(sizeof candidate)) continue;
    const int fd = open(candidate, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    int percent = 0;
    // A file that opens but does not read as a percent is closed, and the search moves to the next
    // card.
    if (!readBusyFile(fd, &percent)) {
      close(fd);
      continue;
    }
    if (bestFd >= 0) close(bestFd);
    best = card;
    bestFd = fd;
    snprintf(path, sizeof path, "%s", candidate);
  }
  closedir(dir);
  if (bestFd < 0) return false;
  // The descriptor stays open for gpu_load_query and is closed by gpu_load_close.
  g_gpu.busyFile = bestFd;
  snprintf(g_gpu.text, sizeof g_gpu.text, "%s", path);
  return true;
}

#else
// Windows has no kernel busy file.
bool readBusyFile(int, int*) { return false; }
bool openBusyFile(const char*) { return false; }
#endif

// Versioned entry points are preferred, with the unversioned names as the fallback. Init must
// succeed before a device handle is asked for, and only device 0 is used.
bool openManagementLibrary() {
  void* lib = platform_load_library(GPU_LOAD_NVML_LIBRARY_NAME);
  if (!lib) return false;
  auto init = symbol<NvmlInit>(lib, "nvmlInit_v2");
  if (!init) init = symbol<NvmlInit>(lib, "nvmlInit");
  auto shutdown = symbol<NvmlShutdown>(lib, "nvmlShutdown");
  auto byIndex = symbol<NvmlDeviceByIndex>(lib, "nvmlDeviceGetHandleByIndex_v2");
  if (!byIndex) byIndex = symbol<NvmlDeviceByIndex>(lib, "nvmlDeviceGetHandleByIndex");
  auto utilization = symbol<NvmlUtilizationGet>(lib, "nvmlDeviceGetUtilizationRates");
  if (!init || !shutdown || !byIndex || !utilization || init() != NVML_SUCCESS) {
    platform_free_library(lib);
    return false;
  }
  void* device = nullptr;
  // After a successful init, a failure to get the device shuts the library down again before
  // freeing it.
  if (byIndex(NVML_DEVICE, &device) != NVML_SUCCESS || !device) {
    shutdown();
    platform_free_library(lib);
    return false;
  }
  g_gpu.library = lib;
  g_gpu.nvmlShutdown = shutdown;
  g_gpu.nvmlUtilization = utilization;
  g_gpu.nvmlDevice = device;
  snprintf(g_gpu.text, sizeof g_gpu.text, "%s", GPU_LOAD_NVML_LIBRARY_NAME);
  return true;
}

}  // namespace

bool gpu_load_open(const GpuLoadOptions& options) {
  // An open source is kept and the options are ignored. Otherwise the first source that opens ends
  // the search, in the order listed in the header.
  if (g_gpu.source != GPU_LOAD_NONE) return true;
  if (options.vendorLibrary && openVendorLibrary())
    g_gpu.source = GPU_LOAD_VENDOR_LIBRARY;
  else if (options.kernelBusyFile && openBusyFile(options.drmRoot))
    g_gpu.source = GPU_LOAD_AMDGPU_SYSFS;
  else if (options.managementLibrary && openManagementLibrary())
    g_gpu.source = GPU_LOAD_NVML;
  return g_gpu.source != GPU_LOAD_NONE;
}

bool gpu_load_query(int* percent) {
  int value = -1;
  bool ok = false;
  switch (g_gpu.source) {
    case GPU_LOAD_NONE: return false;
    case GPU_LOAD_VENDOR_LIBRARY: {
      int32_t activity[ADL_ACTIVITY_WORDS] = {};
      activity[0] = int32_t(sizeof activity);
      ok = g_gpu.adlActivity(ADL_ADAPTER, activity) == ADL_OK;
      // The percent word is read even when the call fails, but it is passed on only when ok is
      // true.
      value = activity[ADL_ACTIVITY_PERCENT_WORD];
      break;
    }
    case GPU_LOAD_AMDGPU_SYSFS: ok = readBusyFile(g_gpu.busyFile, &value); break;
    case GPU_LOAD_NVML: {
      NvmlUtilization u = {};
      // A reading above 100 counts as a failure.
      ok = g_gpu.nvmlUtilization(g_gpu.nvmlDevice, &u) == NVML_SUCCESS && u.gpu <= unsigned(MAX_PERCENT);
      value = int(u.gpu);
      break;
    }
  }
  // percent may be null; success is then reported without a value.
  if (ok && percent) *percent = value;
  return ok;
}

// Each shutdown pointer is set only for its own source, so only the open source's shutdown runs.
// The library is freed afterwards because those functions live in it. The reset restores
// GPU_LOAD_NONE, busyFile -1 and the text "none".
void gpu_load_close() {
  if (g_gpu.adlDestroy) g_gpu.adlDestroy();
  if (g_gpu.nvmlShutdown) g_gpu.nvmlShutdown();
#ifndef _WIN32
  if (g_gpu.busyFile >= 0) close(g_gpu.busyFile);
#endif
  platform_free_library(g_gpu.library);
  g_gpu = GpuLoadState{};
}

GpuLoadSource gpu_load_source() { return g_gpu.source; }

const char* gpu_load_source_text() { return g_gpu.text; }
