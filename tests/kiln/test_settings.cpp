/*
 * Runs the settings store, command-line parsing, window placement, the fatal-error path and the
 * program-path helpers against the real file system. The store fixture points XDG_CONFIG_HOME at a
 * fresh folder named after the test, so each test starts with nothing on disk and the store lands
 * at storeFile. Store tests write the store's line format (name=type:value) by hand and call the
 * read and write functions directly. Settings tests go through readSettings, which takes the
 * stored flags and then applies the command line, and they inspect the result through appSettings.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/appFrame.h"
#include "app/mainWindow.h"
#include "app/settings.h"
#include "misc/log.h"
#include "platform/appPath.h"
#include "platform/settingsStore.h"

namespace fs = std::filesystem;

// Every test gets its own configuration folder.
class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::path(::testing::TempDir()) /
           ("cfg_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(base);
    fs::create_directories(base);
    // This changes the environment of the whole process; PathFollowsTheKey later also replaces
    // HOME.
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    storeFile = base / "Tollwick Studio" / "Valdrune" / "settings";
  }
  void TearDown() override { fs::remove_all(base); }
  void writeStore(const std::string& text) {
    fs::create_directories(storeFile.parent_path());
    // Binary mode writes the text byte for byte, so tests control line endings such as \r\n. The
    // temporary stream closes at the end of the statement, so the file is complete before anything
    // reads it.
    std::ofstream(storeFile, std::ios::binary) << text;
  }
  std::string readStore() {
    std::ifstream in(storeFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path base, storeFile;
};

TEST_F(SettingsStore, PathFollowsTheKey) {
  char path[512];
  ASSERT_TRUE(platform_settings_path(SETTINGS_KEY, path, sizeof path));
  EXPECT_EQ(fs::path(path), storeFile);
  // Relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  setenv("HOME", base.c_str(), 1);
  ASSERT_TRUE(platform_settings_path(SETTINGS_KEY, path, sizeof path));
  EXPECT_EQ(fs::path(path), base / ".config" / "Tollwick Studio" / "Valdrune" / "settings");
  // Keys cannot climb out of the configuration folder.
  EXPECT_FALSE(platform_settings_path("SOFTWARE\\..\\x", path, sizeof path));
  EXPECT_FALSE(platform_settings_path("SOFTWARE\\a\\\\b", path, sizeof path));
  // Eight bytes cannot hold the full path, so the call reports failure.
  EXPECT_FALSE(platform_settings_path(SETTINGS_KEY, path, 8));  // does not fit
}

TEST_F(SettingsStore, UnreadableValuesLeaveTheDefaults) {
  struct Case {
    const char* name;
    std::string text;
    bool exists = true;
  };
  // Only a dword value with one to eight hex digits is read. One unparsable line spoils the whole
  // store, and a name given twice, in any letter case, is refused. The embedded NUL case holds 16
  // bytes: the valid line, a NUL and a newline.
  const Case cases[] = {
      {"no store", "", false},
      {"no value", "other=dword:00000001\n"},
      {"string value", "flags=sz:5\n"},
      {"binary value", "flags=binary:05000000\n"},
      {"bad hex", "flags=dword:5x\n"},
      {"too many digits", "flags=dword:100000000\n"},
      {"empty number", "flags=dword:\n"},
      {"unknown type", "flags=qword:5\n"},
      {"no type", "flags=5\n"},
      {"garbage line", "flags=dword:00000005\n%%%\n"},
      {"duplicate name", "flags=dword:1\nFLAGS=dword:5\n"},
      {"embedded NUL", std::string("flags=dword:5\n\0\n", 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store is deleted before each case, so the "no store" case really has no file.
    fs::remove_all(base / "Tollwick Studio");
    if (c.exists) writeStore(c.text);
    // A failed read must leave the output untouched, which 77 checks, since no case stores it.
    uint32_t v = 77;
    EXPECT_FALSE(platform_settings_read_dword(SETTINGS_KEY, SETTINGS_VALUE_NAME, &v));
    EXPECT_EQ(v, 77u);
    const char* argv[] = {"game"};
    // With no readable flags, the settings fall back to the defaults: fullscreen off,
    // anti-aliasing off and vsync on.
    readSettings(1, argv);
    EXPECT_FALSE(appSettings().fullscreenRequested);
    EXPECT_FALSE(appSettings().antiAliasing);
    EXPECT_TRUE(appSettings().vsync);
  }
  // A store too large to be real is not read.
  writeStore("flags=dword:5\n" + std::string(70000, '#') + "\n");
  // The store holds a valid line followed by 70000 filler bytes, so the failure comes from the
  // size alone.
  uint32_t v = 0;
  EXPECT_FALSE(platform_settings_read_dword(SETTINGS_KEY, SETTINGS_VALUE_NAME, &v));
}

TEST_F(SettingsStore, ReadsWellFormedValues) {
  // Comment lines, blank lines and \r\n endings are accepted, and an sz value containing = and :
  // does not spoil the store. The hex value 0000000A reads as 10.
  writeStore("# written by hand\r\n\nFlags=dword:0000000A\r\nname=sz:text with = and : inside\n");
  uint32_t v = 0;
  EXPECT_TRUE(platform_settings_read_dword(SETTINGS_KEY, "flags", &v));  // names ignore case
  EXPECT_EQ(v, 10u);
}

TEST_F(SettingsStore, WriteCreatesFoldersKeepsOtherValuesAndLeavesNoTemporaries) {
  // The first write also creates the folders, since SetUp only made the base folder.
  ASSERT_TRUE(platform_settings_write_dword(SETTINGS_KEY, "flags", 5));
  uint32_t v = 0;
  ASSERT_TRUE(platform_settings_read_dword(SETTINGS_KEY, "flags", &v));
  EXPECT_EQ(v, 5u);
  writeStore("other=sz:keep me\nflags=dword:00000005\n");
  ASSERT_TRUE(platform_settings_write_dword(SETTINGS_KEY, "flags", 0xFFFFFFFF));
  // The rewrite keeps the other line in its place and stores the value as eight lowercase hex
  // digits.
  EXPECT_EQ(readStore(), "other=sz:keep me\nflags=dword:ffffffff\n");
  ASSERT_TRUE(platform_settings_write_dword(SETTINGS_KEY, "second", 2));
  EXPECT_TRUE(platform_settings_read_dword(SETTINGS_KEY, "flags", &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  int files = 0;
  for (auto& e : fs::directory_iterator(storeFile.parent_path())) {
    (void)e;
    files++;
  }
  // The store is the only file in the folder, so a write leaves no temporary file behind.
  EXPECT_EQ(files, 1);
  // A corrupt store is replaced by a readable one.
  writeStore("\x01\x02garbage");
  ASSERT_TRUE(platform_settings_write_dword(SETTINGS_KEY, "flags", 3));
  EXPECT_TRUE(platform_settings_read_dword(SETTINGS_KEY, "flags", &v));
  EXPECT_EQ(v, 3u);
  // Names that would break the format are refused.
  EXPECT_FALSE(platform_settings_write_dword(SETTINGS_KEY, "a=b", 1));
  EXPECT_FALSE(platform_settings_write_dword(SETTINGS_KEY, "", 1));
}

// Writers killed in the middle of a write leave their temporary files; the
// next write removes every one of our naming (and nothing else).
TEST_F(SettingsStore, KilledWritersLeaveNoTemporariesBehind) {
  ASSERT_TRUE(platform_settings_write_dword(SETTINGS_KEY, "flags", 1));
  const fs::path folder = storeFile.parent_path();
  // These two names match the temporary pattern and must be removed. The two below differ in
  // prefix or in suffix length, and must survive.
  for (const char* name : {"settings.tmp.AbC123", "settings.tmp.zzzzzz"}) std::ofstream(folder / name) << "half";
  for (const char* name : {"settings.tmp.notours", "mine.tmp.AbC123"}) std::ofstream(folder / name) << "keep";
  for (int i = 0; i < 20; i++) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop and never returns into gtest; SIGKILL is its only end.
      for (uint32_t n = 0;; n++) platform_settings_write_dword(SETTINGS_KEY, "flags", n);
    }
    // The delay grows from 200 to 5900 microseconds over the 20 children, so the kills land at
    // different points of a write.
    usleep(useconds_t(200 + 300 * i));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  // This write is the one expected to sweep away every leftover temporary file.
  ASSERT_TRUE(platform_settings_write_dword(SETTINGS_KEY, "flags", 7));
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"mine.tmp.AbC123", "settings", "settings.tmp.notours"}));
  uint32_t v = 0;
  EXPECT_TRUE(platform_settings_read_dword(SETTINGS_KEY, "flags", &v));
  EXPECT_EQ(v, 7u);
}

// A named pipe (or anything but a regular file) where the store should be is
// unreadable, without waiting for a writer; a write replaces it.
TEST_F(SettingsStore, NonRegularStoreIsUnreadableWithoutBlocking) {
  fs::create_directories(storeFile.parent_path());
  // The FIFO stands where the store file should be.
  ASSERT_EQ(mkfifo(storeFile.c_str(), 0600), 0);
  uint32_t v = 0;
  EXPECT_FALSE(platform_settings_read_dword(SETTINGS_KEY, "flags", &v));
  // The write replaces the FIFO with a regular file, which the next read accepts.
  ASSERT_TRUE(platform_settings_write_dword(SETTINGS_KEY, "flags", 9));
  EXPECT_TRUE(fs::is_regular_file(storeFile));
  EXPECT_TRUE(platform_settings_read_dword(SETTINGS_KEY, "flags", &v));
  EXPECT_EQ(v, 9u);
  // A folder in its place is unreadable too.
  fs::remove(storeFile);
  // Even a folder with the store's name makes the read return false.
  fs::create_directory(storeFile);
  EXPECT_FALSE(platform_settings_read_dword(SETTINGS_KEY, "flags", &v));
}

TEST_F(SettingsStore, WriteFailsCleanlyWhenTheFolderCannotBeMade) {
  // A file where the maker's folder should be.
  std::ofstream(base / "Tollwick Studio") << "x";
  // The folders cannot be created under a regular file, so the write reports failure.
  EXPECT_FALSE(platform_settings_write_dword(SETTINGS_KEY, "flags", 1));
}

TEST_F(SettingsStore, StoredFlagsAndCommandLine) {
  struct Case {
    const char* name;
    int64_t stored;  // -1: no value
    std::vector<const char*> args;
    bool fullscreen, aa, vsync;
    int w, h;
  };
  // Stored bits: 1 is fullscreen, 2 is anti-aliasing and 4 is vsync, and higher bits are ignored.
  // With no store, vsync defaults to on. Command-line switches are applied after the store and are
  // case-sensitive, and the later one wins. -720 gives 1280x720 and -360 gives 640x360.
  const Case cases[] = {
      {"defaults", -1, {}, false, false, true, 0, 0},
      {"flags 5 with -win", 5, {"-win"}, false, false, true, 0, 0},
      {"flags 5", 5, {}, true, false, true, 0, 0},
      {"flags 2", 2, {}, false, true, false, 0, 0},
      {"other bits ignored", 0xFFFFFFF8, {}, false, false, false, 0, 0},
      {"-720 then -360", -1, {"-720", "-360"}, false, false, true, 640, 360},
      {"-360 then -720", -1, {"-360", "-720"}, false, false, true, 1280, 720},
      {"upper case ignored", -1, {"-WIN", "-Fullscr", "-AA", "-NOVS", "-720x"}, false, false, true, 0, 0},
      {"later switch wins", 7, {"-noaa", "-novs", "-aa", "-win", "-fullscr"}, true, true, false, 0, 0},
      {"unknown arguments ignored", -1, {"", "--help", "-", "x"}, false, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base / "Tollwick Studio");
    if (c.stored >= 0) {
      // writeSettingsFlags goes through the same store the reads use.
      ASSERT_TRUE(writeSettingsFlags((uint32_t)c.stored));
    }
    std::vector<const char*> argv = {"game"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    readSettings((int)argv.size(), argv.data());
    const AppSettings& s = appSettings();
    EXPECT_EQ(s.fullscreenRequested, c.fullscreen);
    EXPECT_EQ(s.antiAliasing, c.aa);
    EXPECT_EQ(s.vsync, c.vsync);
    EXPECT_EQ(s.width, c.w);
    EXPECT_EQ(s.height, c.h);
    // postEffect is on in every case; no flag or switch here turns it off.
    EXPECT_TRUE(s.postEffect);
  }
  AppSettings s;
  s.fullscreenRequested = true, s.antiAliasing = false, s.vsync = true;
  // Fullscreen is bit 1 and vsync is bit 4, so the two together pack to 5.
  EXPECT_EQ(settingsFlags(s), 5u);
}

TEST(RenderScaleSwitch, PercentClampedOrIgnored) {
  struct Case {
    std::vector<const char*> args;
    int scale;
  };
  // The percentage is clamped to 25..100. A value with anything other than digits after an
  // optional minus is ignored, and so is one too long to be a percentage; a missing value is
  // ignored too.
  const Case cases[] = {
      {{}, 100},
      {{"-scale", "50"}, 50},
      {{"-scale", "25", "-720"}, 25},
      {{"-scale", "10"}, 25},            // clamped up
      {{"-scale", "250"}, 100},          // clamped down
      {{"-scale", "-40"}, 25},
      {{"-scale", "66", "-scale", "80"}, 80},  // the later one wins
      {{"-scale", "50%"}, 100},          // not a number: ignored
      {{"-scale", "-360"}, 25},          // a number, clamped (the size switch is taken as it)
      {{"-scale", "9999999999"}, 100},   // too long to be a percentage
      {{"-scale"}, 100},                 // missing
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"game"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Resets first, so a scale from the previous case cannot carry over into this one.
    resetSettings();
    applyCommandLine((int)argv.size(), argv.data());
    EXPECT_EQ(appSettings().renderScale, c.scale) << (c.args.size() > 1 ? c.args[1] : "");
  }
  // Leaves the defaults in place for any test that runs after this one.
  resetSettings();
}

TEST(MainWindowPlacement, CentredWindowedOrMaximisedOrFullscreen) {
  const PlatformRect desk{0, 0, 1280, 720};
  AppSettings s;
  s.width = 640, s.height = 360;
  // The 640x360 window is centred on the 1280x720 desktop at ((1280-640)/2, (720-360)/2) = (320,
  // 180).
  WindowDesc d = mainWindowDesc(s, desk);
  EXPECT_FALSE(d.fullscreen);
  EXPECT_FALSE(d.maximised);
  EXPECT_EQ(d.rect.x, 320);
  EXPECT_EQ(d.rect.y, 180);
  EXPECT_EQ(d.rect.width, 640);
  EXPECT_EQ(d.rect.height, 360);
  EXPECT_STREQ(d.title, "Valdrune 0.02 Tech DEMO");

  // A work area below a panel, odd sizes and a window larger than the area
  // (halves round toward zero).
  const struct {
    PlatformRect area;
    int w, h, x, y;
  } cases[] = {
      {{0, 30, 1280, 690}, 640, 360, 320, 195},
      {{10, 0, 641, 361}, 640, 360, 10, 0},
      {{0, 0, 1000, 600}, 1280, 720, -140, -60},
      {{-1920, 0, 1920, 1080}, 1280, 720, -1600, 180},
  };
  for (auto c : cases) {
    // In the panel case, y = 30 + (690 - 360) / 2 = 195. In the next case, 641 - 640 halves to 0,
    // so x stays at 10.
    PlatformRect r = centredRect(c.area, c.w, c.h);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
  }

  AppSettings none;
  // With no size set, the window fills the work area, offset below the panel at y 24.
  d = mainWindowDesc(none, PlatformRect{0, 24, 1280, 696});
  EXPECT_TRUE(d.maximised);  // no size given: maximised over the work area
  EXPECT_EQ(d.rect.y, 24);
  EXPECT_EQ(d.rect.width, 1280);
  EXPECT_EQ(d.rect.height, 696);

  none.fullscreenRequested = true;
  // A fullscreen request yields a fullscreen description even without a size.
  EXPECT_TRUE(mainWindowDesc(none, desk).fullscreen);
}

TEST(ErrorBox, CaptionNamesTheProgram) {
  char caption[ERROR_CAPTION_SIZE];
  formatErrorCaption(caption, sizeof caption);
  EXPECT_STREQ(caption, "Valdrune 0.02 Tech DEMO - FATAL ERROR");
  // No seed has been set in this process, so the default one is reported.
  EXPECT_EQ(worldSeed(), DEFAULT_WORLD_SEED);
}

TEST(ErrorBoxDeathTest, FatalWithTheBoxInstalledExitsWithoutBlocking) {
  // The variable keeps the fatal path from showing a message box, so the death-test child does not
  // wait on one.
  setenv("VALDRUNE_NO_MESSAGEBOX", "1", 1);
  // The death test matches exit code 100 and the formatted message in the child's stderr.
  EXPECT_EXIT(
      {
        installErrorBox();
        fatal("can't load %s", "font.tga");
      },
      ::testing::ExitedWithCode(100), "can't load font.tga");
}

TEST(AppPath, DirectoryOfTheRunningProgram) {
  const std::string dir = platform_app_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(dir.back(), '/');
  // The test binary is test_kiln, so the found directory must be the one that holds it.
  EXPECT_TRUE(fs::exists(dir + "test_kiln"));
  char out[APP_PATH_SIZE];
  ASSERT_TRUE(platform_resolve_path("font.tga", out, sizeof out));
  EXPECT_EQ(std::string(out), dir + "font.tga");
  // A null name gives the directory itself, with its trailing slash.
  ASSERT_TRUE(platform_resolve_path(nullptr, out, sizeof out));
  EXPECT_EQ(std::string(out), dir);
}

TEST(AppPath, JoiningAndNormalising) {
  const struct {
    const char* dir;
    const char* name;
    const char* cwd;
    const char* expected;
  } cases[] = {
      {"/opt/v/bin/", "font.tga", "/x", "/opt/v/bin/font.tga"},
      {"/opt/v/bin/", "", "/x", "/opt/v/bin/"},
      {"/opt/v/bin/", nullptr, "/x", "/opt/v/bin/"},
      {"/opt/v/bin/", "/etc/passwd", "/x", "/etc/passwd"},
      {"/opt/v/bin/", "cache/../sky.nut", "/x", "/opt/v/bin/sky.nut"},
      {"/opt/v/bin/", "./shots//a.png", "/x", "/opt/v/bin/shots/a.png"},
      {"/opt/v/bin/", "../../../../..", "/x", "/"},
      {"/opt/v/bin/", "C:\\x", "/x", "/opt/v/bin/C:\\x"},  // no drive letters here
      {"", "data/a", "/home/u", "/home/u/data/a"},          // no app directory: the working directory
      {"", "data/a", nullptr, "data/a"},                    // nothing to anchor it: unchanged
  };
  // Relative names are joined to dir and normalised: . and empty parts are dropped, and .. removes
  // one part but never climbs above /. Absolute names are kept, and backslash names stay ordinary
  // names. With no dir, cwd anchors the name; with neither, the name is returned unchanged.
  for (auto c : cases) {
    char out[APP_PATH_SIZE];
    EXPECT_TRUE(platform_join_path(c.dir, c.name, c.cwd, out, sizeof out));
    EXPECT_STREQ(out, c.expected) << (c.name ? c.name : "(null)");
  }
  char small[8] = "junk";
  // The joined path does not fit in eight bytes, so the call fails and leaves an empty string
  // rather than a partial path.
  EXPECT_FALSE(platform_join_path("/opt/v/bin/", "font.tga", "/", small, sizeof small));
  EXPECT_STREQ(small, "");
}
