// GPU load: how busy the graphics processor is, in percent, read at run time
// from whatever the machine offers. Nothing here is linked: each source is
// a library opened by name or a kernel file, and finding none is normal.
//
// Sources, tried in this order by gpu_load_open:
// 1. the AMD display library by its system's name ("libatiadlxx.so";
//    Windows: "atiadlxx.dll", else "atiadlxy.dll"): its Overdrive 5
//    activity of adapter 0;
// 2. (Linux) the amdgpu kernel driver's busy figure: the file
//    gpu_busy_percent in the `device` folder of the first card
//    (DRM_ROOT/cardN/device/);
// 3. the NVIDIA management library ("libnvidia-ml.so.1", "nvml.dll"): the
//    GPU utilisation of device 0.
#pragma once

enum GpuLoadSource {
  GPU_LOAD_NONE,
  GPU_LOAD_VENDOR_LIBRARY,
  GPU_LOAD_AMDGPU_SYSFS,
  GPU_LOAD_NVML,
};

#ifdef _WIN32
// Windows: the vendor library by its 64-bit name, then by the name it has
// where a 32-bit build is installed beside it; there is no kernel file.
constexpr const char* GPU_LOAD_VENDOR_LIBRARY_NAME = "atiadlxx.dll";
constexpr const char* GPU_LOAD_VENDOR_LIBRARY_NAME_2 = "atiadlxy.dll";
constexpr const char* GPU_LOAD_NVML_LIBRARY_NAME = "nvml.dll";
#else
constexpr const char* GPU_LOAD_VENDOR_LIBRARY_NAME = "libatiadlxx.so";
constexpr const char* GPU_LOAD_VENDOR_LIBRARY_NAME_2 = nullptr;
constexpr const char* GPU_LOAD_NVML_LIBRARY_NAME = "libnvidia-ml.so.1";
#endif
constexpr const char* GPU_LOAD_DRM_ROOT = "/sys/class/drm";
constexpr const char* GPU_LOAD_BUSY_FILE = "gpu_busy_percent";

// Which sources gpu_load_open may try (all by default); tests narrow them
// and point the kernel source at a folder of their own.
struct GpuLoadOptions {
  bool vendorLibrary = true;
  bool kernelBusyFile = true;
  bool managementLibrary = true;
  const char* drmRoot = GPU_LOAD_DRM_ROOT;
};

// Opens the first source that answers. Succeeds at once when a source is
// already open; false (silently) when none is there.
bool gpu_load_open(const GpuLoadOptions& options = GpuLoadOptions{});
// The current load in percent (0..100). False when no source is open or the
// source cannot tell this time.
bool gpu_load_query(int* percent);
// Closes the source (calling its shutdown where it has one). Safe when none
// is open.
void gpu_load_close();

GpuLoadSource gpu_load_source();
// What is read, for the start-up log: the library name or the file's path;
// "none" when nothing is open.
const char* gpu_load_source_text();
