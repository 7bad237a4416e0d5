// The Win32 platform backend without a window: settings in the registry, the
// application directory and the path rules, files, the counter, starting a
// program and loading libraries. Runs under Wine in a throw-away prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include <direct.h>
#include <process.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "platform/appPath.h"
#include "platform/gpuLoad.h"
#include "platform/platform.h"
#include "platform/platform_files.h"
#include "platform/settingsStore.h"

namespace fs = std::filesystem;

namespace {

// A child started by the spawn test: with VALDRUNE_SPAWN_PROBE set, the
// program writes its argument count, its process id and its command line to
// that file (complete or not at all: written aside, then renamed) and ends
// before any test runs.
const bool g_spawnProbe = [] {
  const char* probe = getenv("VALDRUNE_SPAWN_PROBE");
  if (!probe || !*probe) return false;
  const std::string aside = std::string(probe) + ".part";
  std::ofstream(aside, std::ios::binary) << __argc << "\n" << GetCurrentProcessId() << "\n" << GetCommandLineA();
  MoveFileExA(aside.c_str(), probe, MOVEFILE_REPLACE_EXISTING);
  _exit(0);
}();

// Each test sees HKEY_CURRENT_USER redirected to a key of its own, so the
// player's settings (and the launcher tests running beside it in the same
// Wine prefix) are never touched.
class RegistrySettings : public ::testing::Test {
 protected:
  std::string root;
  HKEY rootKey = nullptr;
  void SetUp() override {
    root = "SOFTWARE\\ValdruneTestRoot" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &rootKey,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, rootKey), ERROR_SUCCESS);
  }
  void TearDown() override {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(rootKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, root.c_str());
  }
  static void deleteValue() { RegDeleteKeyValueA(HKEY_CURRENT_USER, SETTINGS_KEY, SETTINGS_VALUE_NAME); }
  static void setRaw(DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, SETTINGS_KEY, SETTINGS_VALUE_NAME, type, data, size), ERROR_SUCCESS);
  }
};

TEST_F(RegistrySettings, WritesADwordUnderTheCurrentUserAndReadsItBack) {
  // A key that does not exist yet is created.
  const char* freshKey = "SOFTWARE\\Tollwick Studio\\ValdruneTest";
  uint32_t v = 77;
  EXPECT_FALSE(platform_settings_read_dword(freshKey, "flags", &v));
  EXPECT_EQ(v, 77u);  // untouched
  ASSERT_TRUE(platform_settings_write_dword(freshKey, "flags", 0xFFFFFFFF));
  ASSERT_TRUE(platform_settings_write_dword(freshKey, "other", 2));
  EXPECT_TRUE(platform_settings_read_dword(freshKey, "FLAGS", &v));  // names ignore case
  EXPECT_EQ(v, 0xFFFFFFFFu);

  // The game's value, as the system's own reader sees it.
  ASSERT_TRUE(writeSettingsFlags(5));
  DWORD type = 0, data = 0, size = sizeof data;
  ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "SOFTWARE\\Tollwick Studio\\Valdrune", "flags", RRF_RT_ANY, &type,
                         &data, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_DWORD);
  EXPECT_EQ(data, 5u);
  EXPECT_EQ(size, 4u);
}

TEST_F(RegistrySettings, ValuesOfAnotherTypeLeaveTheDefaults) {
  const DWORD five = 5;
  const uint64_t wide = 5;
  const char text[] = "5";
  struct Case {
    const char* name;
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {"string", REG_SZ, text, sizeof text},
      {"binary of four bytes", REG_BINARY, &five, sizeof five},
      {"qword", REG_QWORD, &wide, sizeof wide},
      {"big-endian dword", REG_DWORD_BIG_ENDIAN, &five, sizeof five},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setRaw(c.type, c.data, c.size);
    uint32_t v = 1234;
    EXPECT_FALSE(platform_settings_read_dword(SETTINGS_KEY, SETTINGS_VALUE_NAME, &v));
    EXPECT_EQ(v, 1234u);
    const char* argv[] = {"game"};
    readSettings(1, argv);
    EXPECT_FALSE(appSettings().fullscreenRequested);
    EXPECT_TRUE(appSettings().vsync);
  }
}

TEST_F(RegistrySettings, StoredFlagsAndCommandLine) {
  struct Case {
    const char* name;
    int64_t stored;  // -1: no value
    std::vector<const char*> args;
    bool fullscreen, aa, vsync;
  } cases[] = {
      {"defaults", -1, {}, false, false, true},
      {"flags 5 with -win", 5, {"-win"}, false, false, true},
      {"flags 2", 2, {}, false, true, false},
      {"other bits ignored", 0xFFFFFFF8, {}, false, false, false},
      {"later switch wins", 7, {"-noaa", "-novs", "-aa", "-win", "-fullscr"}, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deleteValue();
    if (c.stored >= 0) {
      ASSERT_TRUE(writeSettingsFlags((uint32_t)c.stored));
    }
    std::vector<const char*> argv = {"game.exe"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    readSettings((int)argv.size(), argv.data());
    EXPECT_EQ(appSettings().fullscreenRequested, c.fullscreen);
    EXPECT_EQ(appSettings().antiAliasing, c.aa);
    EXPECT_EQ(appSettings().vsync, c.vsync);
  }
}

TEST(Win32AppPath, DirectoryOfTheRunningProgram) {
  const std::string dir = platform_app_dir();
  ASSERT_GT(dir.size(), 3u);
  EXPECT_EQ(dir[1], ':');
  EXPECT_EQ(dir.back(), '\\');
  char exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
  EXPECT_EQ(std::string(exe).rfind(dir, 0), 0u) << exe;
  EXPECT_TRUE(fs::exists(std::string(exe)));

  char out[APP_PATH_SIZE];
  ASSERT_TRUE(platform_resolve_path("cache/land.sh@INST.cache", out, sizeof out));
  EXPECT_EQ(std::string(out), dir + "cache\\land.sh@INST.cache");
  ASSERT_TRUE(platform_resolve_path(nullptr, out, sizeof out));
  EXPECT_EQ(std::string(out), dir);
}

TEST(Win32AppPath, JoiningAndNormalising) {
  const struct {
    const char* dir;
    const char* name;
    const char* cwd;
    const char* expected;
  } cases[] = {
      {"C:\\Games\\Valdrune\\", "font.tga", "C:\\x", "C:\\Games\\Valdrune\\font.tga"},
      {"C:\\Games\\Valdrune\\", "", "C:\\x", "C:\\Games\\Valdrune\\"},
      {"C:\\Games\\Valdrune\\", nullptr, "C:\\x", "C:\\Games\\Valdrune\\"},
      {"C:\\Games\\Valdrune\\", "cache/land.sh@INST.cache", "C:\\x", "C:\\Games\\Valdrune\\cache\\land.sh@INST.cache"},
      {"C:\\Games\\Valdrune\\", "cache\\..\\sky.nut", "C:\\x", "C:\\Games\\Valdrune\\sky.nut"},
      {"C:\\Games\\Valdrune\\", ".\\shots\\\\a.png", "C:\\x", "C:\\Games\\Valdrune\\shots\\a.png"},
      {"C:\\Games\\Valdrune\\", "..\\..\\..\\..", "C:\\x", "C:\\"},
      // A drive or a leading separator keeps the name; a leading separator
      // means the root of the working directory's drive.
      {"C:\\Games\\Valdrune\\", "D:\\data\\a.tga", "C:\\x", "D:\\data\\a.tga"},
      {"C:\\Games\\Valdrune\\", "d:/data/a.tga", "C:\\x", "d:\\data\\a.tga"},
      {"C:\\Games\\Valdrune\\", "/data/a.tga", "E:\\work", "E:\\data\\a.tga"},
      {"C:\\Games\\Valdrune\\", "\\\\server\\share\\a.tga", "C:\\x", "\\\\server\\share\\a.tga"},
      // A drive without a separator is relative to that drive's folder:
      // the working directory's when it is on that drive, else its root.
      {"C:\\Games\\Valdrune\\", "E:a.tga", "E:\\work", "E:\\work\\a.tga"},
      {"C:\\Games\\Valdrune\\", "D:a.tga", "E:\\work", "D:\\a.tga"},
      {"", "data/a", "E:\\work", "E:\\work\\data\\a"},  // no app directory: the working directory
      {"", "data/a", nullptr, "data\\a"},                // nothing to anchor it: unchanged, backslashes
  };
  for (auto c : cases) {
    char out[APP_PATH_SIZE];
    EXPECT_TRUE(platform_join_path(c.dir, c.name, c.cwd, out, sizeof out));
    EXPECT_STREQ(out, c.expected) << (c.name ? c.name : "(null)");
  }
  char small[8] = "junk";
  EXPECT_FALSE(platform_join_path("C:\\Games\\", "font.tga", "C:\\", small, sizeof small));
  EXPECT_STREQ(small, "");
}

TEST(Win32AppPath, ResolutionAgreesWithTheRuntimesFullPath) {
  const std::string dir = platform_app_dir();
  for (const char* name : {"font.tga", "cache/../sky.nut", "shots\\.\\a.png", "..\\up.txt", "\\rooted.txt"}) {
    SCOPED_TRACE(name);
    char ours[APP_PATH_SIZE], theirs[APP_PATH_SIZE];
    ASSERT_TRUE(platform_resolve_path(name, ours, sizeof ours));
    const std::string joined = (name[0] == '\\' ? "" : dir) + name;
    ASSERT_NE(_fullpath(theirs, joined.c_str(), sizeof theirs), nullptr);
    EXPECT_STREQ(ours, theirs);
  }
}

class Win32Files : public ::testing::Test {
 protected:
  fs::path tmp;
  void SetUp() override {
    tmp = fs::temp_directory_path() / ("valdrune_win32_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
  }
  void TearDown() override { fs::remove_all(tmp); }
};

TEST_F(Win32Files, ReadsRegularFilesOnly) {
  const std::string file = (tmp / "a.nut").string();
  std::ofstream(file, std::ios::binary) << "print(1)\r\n";
  char* data = nullptr;
  long size = 0;
  ASSERT_TRUE(platform_read_regular_file(file.c_str(), 100, &data, &size));
  EXPECT_EQ(std::string(data, size), "print(1)\r\n");  // bytes as they are
  EXPECT_EQ(data[size], 0);
  free(data);
  EXPECT_FALSE(platform_read_regular_file(file.c_str(), 5, &data, &size));  // larger than allowed
  // A folder, a device and a missing file are unreadable, without waiting.
  for (const std::string& other : {tmp.string(), std::string("NUL"), std::string("CON"), (tmp / "none").string()}) {
    EXPECT_FALSE(platform_read_regular_file(other.c_str(), 100, &data, &size)) << other;
    EXPECT_EQ(data, nullptr);
  }
}

TEST_F(Win32Files, ModificationTimesAndFullPaths) {
  const std::string file = (tmp / "sky.nut").string();
  EXPECT_EQ(platform_file_mtime(file.c_str()), 0);
  std::ofstream(file) << "a";
  const int64_t first = platform_file_mtime(file.c_str());
  EXPECT_GT(first, 0);
  // A later stamp (set, not waited for) reads as a different time.
  HANDLE h = CreateFileA(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  ULARGE_INTEGER later{{t.dwLowDateTime, t.dwHighDateTime}};
  later.QuadPart += 10000000ULL * 3600;  // an hour on
  t.dwLowDateTime = later.LowPart, t.dwHighDateTime = later.HighPart;
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
  CloseHandle(h);
  EXPECT_GT(platform_file_mtime(file.c_str()), first);

  char cwd[MAX_PATH], out[APP_PATH_SIZE];
  ASSERT_NE(_getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_TRUE(platform_full_path("x/../y.nut", out, sizeof out));
  EXPECT_EQ(std::string(out), std::string(cwd) + (std::string(cwd).back() == '\\' ? "" : "\\") + "y.nut");
}

TEST_F(Win32Files, UniqueFoldersAndTheirExchange) {
  std::string pattern = (tmp / "w.new-XXXXXX").string();
  std::vector<char> a(pattern.begin(), pattern.end()), b;
  a.push_back(0);
  b = a;
  ASSERT_TRUE(platform_make_unique_folder(a.data()));
  ASSERT_TRUE(platform_make_unique_folder(b.data()));
  EXPECT_STRNE(a.data(), b.data());
  EXPECT_TRUE(fs::is_directory(a.data()));
  std::vector<char> bad = {'x', 0};
  EXPECT_FALSE(platform_make_unique_folder(bad.data()));

  std::ofstream(fs::path(a.data()) / "old.txt") << "old";
  std::ofstream(fs::path(b.data()) / "new.txt") << "new";
  EXPECT_TRUE(platform_folder_writable(a.data()));
  ASSERT_TRUE(platform_exchange_folders(a.data(), b.data()));
  EXPECT_TRUE(fs::exists(fs::path(a.data()) / "new.txt"));
  EXPECT_TRUE(fs::exists(fs::path(b.data()) / "old.txt"));
  // A folder left aside by an earlier, interrupted swap is not in the way
  // (and keeps what it holds).
  fs::create_directory(std::string(a.data()) + ".swap0");
  ASSERT_TRUE(platform_exchange_folders(a.data(), b.data()));
  EXPECT_TRUE(fs::exists(fs::path(a.data()) / "old.txt"));
  EXPECT_TRUE(fs::exists(fs::path(b.data()) / "new.txt"));
  EXPECT_TRUE(fs::is_directory(std::string(a.data()) + ".swap0"));
  EXPECT_FALSE(fs::exists(std::string(a.data()) + ".swap1"));
  // A missing folder: nothing moves, nothing is lost.
  EXPECT_FALSE(platform_exchange_folders(a.data(), (tmp / "missing").string().c_str()));
  EXPECT_TRUE(fs::exists(fs::path(a.data()) / "old.txt"));
}

TEST_F(Win32Files, SpawnStartsTheProgramWithItsPathAsTheOnlyArgument) {
  char exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
  // Also from a folder whose name has spaces, as "Program Files" has.
  const fs::path spaced = tmp / "Valdrune Game" / "game copy.exe";
  fs::create_directories(spaced.parent_path());
  fs::copy_file(exe, spaced);
  for (const std::string& program : {std::string(exe), spaced.string()}) {
    SCOPED_TRACE(program);
    const fs::path probe = tmp / "probe.txt";
    fs::remove(probe);
    _putenv_s("VALDRUNE_SPAWN_PROBE", probe.string().c_str());
    const bool started = platform_spawn(program.c_str());
    _putenv_s("VALDRUNE_SPAWN_PROBE", "");
    ASSERT_TRUE(started);
    // The child writes its probe file and ends: wait until the file can be
    // read (up to two minutes on a loaded machine; the name may show before
    // the renaming process lets go of it), then for the child to be gone, so
    // that its program file can be removed.
    std::string text;
    int argc = 0;
    unsigned long pid = 0;
    for (int i = 0; i < 12000; i++) {
      std::ifstream in(probe, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
      if (sscanf(text.c_str(), "%d\n%lu\n", &argc, &pid) == 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(pid, 0u) << "no probe from the started program: '" << text << "'";
    if (HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid))) {
      EXPECT_EQ(WaitForSingleObject(child, 120000), WAIT_OBJECT_0);
      CloseHandle(child);
    }
    EXPECT_EQ(argc, 1);  // one argument: the program's path
    EXPECT_NE(text.find(program), std::string::npos) << text;
  }
  EXPECT_FALSE(platform_spawn((tmp / "missing.exe").string().c_str()));
  EXPECT_FALSE(platform_spawn(""));
}

TEST(Win32System, CounterLibrariesAndMessageBox) {
  EXPECT_GT(platform_counter_frequency(), 0);
  const int64_t a = platform_counter();
  platform_sleep_ms(1);
  EXPECT_GT(platform_counter(), a);

  void* kernel = platform_load_library("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(platform_library_symbol(kernel, "GetTickCount"), nullptr);
  EXPECT_EQ(platform_library_symbol(kernel, "NoSuchFunction"), nullptr);
  platform_free_library(kernel);
  EXPECT_EQ(platform_load_library("valdrune-no-such-library.dll"), nullptr);

  // No vendor library here: no source, and the query fails.
  GpuLoadOptions options;
  EXPECT_FALSE(gpu_load_open(options));
  EXPECT_STREQ(gpu_load_source_text(), "none");
  int percent = 7;
  EXPECT_FALSE(gpu_load_query(&percent));
  EXPECT_EQ(percent, 7);

  // Automated runs never block on a box.
  ASSERT_NE(getenv("VALDRUNE_NO_MESSAGEBOX"), nullptr);
  EXPECT_FALSE(platform_message_box_allowed());
  platform_message_box("caption", "returns at once");
}

// The error box itself: a top-level box with the caption, the text and an OK
// button, which returns when clicked. A second thread finds it and clicks.
TEST(Win32System, ErrorBoxShowsCaptionAndTextUntilClicked) {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display for Wine's windows";
  const char* caption = "Valdrune box test - FATAL ERROR";
  const char* text = "can't load font.tga";
  struct Seen {
    bool found = false, textShown = false;
  } seen;
  std::thread closer([&] {
    HWND box = nullptr;
    for (int i = 0; i < 12000 && !box; i++) {  // up to two minutes on a loaded machine
      box = FindWindowA(nullptr, caption);
      if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!box) return;
    seen.found = true;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
          char buffer[256] = "";
          GetWindowTextA(child, buffer, sizeof buffer);
          if (strcmp(buffer, "can't load font.tga") == 0) ((Seen*)data)->textShown = true;
          return TRUE;
        },
        (LPARAM)&seen);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  });
  _putenv_s("VALDRUNE_NO_MESSAGEBOX", "");
  EXPECT_TRUE(platform_message_box_allowed());
  platform_message_box(caption, text);  // returns once the closer clicks OK
  _putenv_s("VALDRUNE_NO_MESSAGEBOX", "1");
  closer.join();
  EXPECT_TRUE(seen.found);
  EXPECT_TRUE(seen.textShown);
}

}  // namespace
