// The reloadable script machine against real files in a temporary program
// folder: include once per machine, resolution against the program folder,
// change detection and re-running changed files.
#include <gtest/gtest.h>

#include <string>

#include "script/sqVMReload.h"
#include "scriptTestUtil.h"

namespace {

// Each script appends its name to the root array `order`, so a test sees
// which files ran and in which order.
std::string tracer(const std::string& name, const std::string& more = "") {
  return "if (!(\"order\" in getroottable())) ::order <- []\n"
         "::order.append(\"" + name + "\")\n" + more;
}

class SqReload : public testing::Test {
 protected:
  TempFolder tmp;
  SqReloadableVM machine;

  void SetUp() override {
    setScriptFolder(tmp.folder().c_str());
    ASSERT_TRUE(machine.init(1024));
  }
  void TearDown() override {
    machine.close();
    setScriptFolder(nullptr);
  }

  // The names that ran, joined with spaces.
  std::string order() {
    if (!rootHas(machine.vm(), "order")) return "";
    const std::string path = tmp.write("__join.nut",
                                       "::joined <- \"\"\n"
                                       "foreach (i, n in ::order) ::joined += (i ? \" \" : \"\") + n\n");
    EXPECT_TRUE(sqbind::runFile(machine.vm(), path.c_str()));
    return rootString(machine.vm(), "joined");
  }
};

TEST_F(SqReload, OneFileUnderThreeSpellingsRunsOnce) {
  tmp.write("count.nut", tracer("count"));
  EXPECT_TRUE(machine.include("count.nut"));
  EXPECT_TRUE(machine.include("COUNT.NUT"));
  EXPECT_TRUE(machine.include((tmp.folder() + "/./count.nut").c_str()));
  EXPECT_TRUE(machine.include("sub/../Count.nut"));
  EXPECT_EQ(order(), "count");
  ASSERT_EQ(machine.files().count(), 1);
  EXPECT_EQ(std::string(machine.files()[0].path), tmp.path("count.nut"));
}

// A relative name always means the program folder, even from a script that
// lies in a subfolder next to a file of the same name.
TEST_F(SqReload, RelativeNamesResolveAgainstTheProgramFolder) {
  tmp.write("sub/main.nut", tracer("main", "include(\"lib.nut\")\n"));
  tmp.write("lib.nut", tracer("top-lib"));
  tmp.write("sub/lib.nut", tracer("sub-lib"));
  EXPECT_TRUE(machine.include("sub/main.nut"));
  EXPECT_EQ(order(), "main top-lib");
  ASSERT_EQ(machine.files().count(), 2);
  EXPECT_EQ(std::string(machine.files()[0].path), tmp.path("sub/main.nut"));
  EXPECT_EQ(std::string(machine.files()[1].path), tmp.path("lib.nut"));
}

TEST_F(SqReload, StandardLibrariesAreThere) {
  tmp.write("libs.nut", "root <- sqrt(16.0)\ntext <- format(\"%d-%s\", 7, \"x\")\n");
  EXPECT_TRUE(machine.include("libs.nut"));
  EXPECT_DOUBLE_EQ(rootFloat(machine.vm(), "root"), 4.0);
  EXPECT_EQ(rootString(machine.vm(), "text"), "7-x");
}

TEST_F(SqReload, TouchingOneFileReRunsOnlyThatFile) {
  tmp.write("a.nut", tracer("a", "include(\"b.nut\")\n"));
  tmp.write("b.nut", tracer("b"));
  ASSERT_TRUE(machine.include("a.nut"));
  EXPECT_FALSE(machine.filesChanged());

  tmp.shiftTime("b.nut", 10);
  EXPECT_TRUE(machine.filesChanged());
  EXPECT_TRUE(machine.reload(false));
  EXPECT_EQ(order(), "a b b");
  EXPECT_FALSE(machine.filesChanged());

  // A re-run of the main script does not run its includes again.
  tmp.shiftTime("a.nut", 10);
  EXPECT_TRUE(machine.reload(false));
  EXPECT_EQ(order(), "a b b a");
}

TEST_F(SqReload, ADeletedFileCountsAsChangedAndFailsQuietly) {
  tmp.write("keep.nut", tracer("keep"));
  tmp.write("gone.nut", tracer("gone"));
  ASSERT_TRUE(machine.include("gone.nut"));
  ASSERT_TRUE(machine.include("keep.nut"));
  fs::remove(tmp.path("gone.nut"));
  EXPECT_TRUE(machine.filesChanged());
  StdoutCapture out;
  EXPECT_FALSE(machine.reload(false));
  EXPECT_EQ(out.take(), "");
  EXPECT_EQ(machine.files()[0].mtime, 0);
  // Its time (0) is stored: nothing counts as changed any more.
  EXPECT_FALSE(machine.filesChanged());
  EXPECT_TRUE(machine.reload(false));
  EXPECT_EQ(order(), "gone keep");
}

TEST_F(SqReload, ForcedReloadRunsEveryFileInListOrder) {
  tmp.write("main.nut", tracer("main", "include(\"second.nut\")\ninclude(\"third.nut\")\n"));
  tmp.write("second.nut", tracer("second"));
  tmp.write("third.nut", tracer("third"));
  ASSERT_TRUE(machine.include("main.nut"));
  EXPECT_TRUE(machine.reload(true));
  EXPECT_EQ(order(), "main second third main second third");
}

// The new time is stored before a file runs: a file that fails after an edit
// is not run again until it changes once more, and files behind it are
// reached by the next reload.
TEST_F(SqReload, AFailingFileStopsTheWalkUntilItChangesAgain) {
  tmp.write("a.nut", tracer("a"));
  tmp.write("b.nut", tracer("b"));
  ASSERT_TRUE(machine.include("a.nut"));
  ASSERT_TRUE(machine.include("b.nut"));

  const std::string a = tmp.write("a.nut", "local x = \n");
  tmp.shiftTime("a.nut", 10);
  tmp.shiftTime("b.nut", 10);
  {
    StdoutCapture out;
    EXPECT_FALSE(machine.reload(false));
    EXPECT_NE(out.take().find("bin/" + a + "("), std::string::npos);
  }
  EXPECT_TRUE(machine.filesChanged());  // b is still waiting
  EXPECT_TRUE(machine.reload(false));
  EXPECT_FALSE(machine.filesChanged());
  EXPECT_EQ(order(), "a b b");

  tmp.write("a.nut", tracer("a2"));
  tmp.shiftTime("a.nut", 20);
  EXPECT_TRUE(machine.reload(false));
  EXPECT_EQ(order(), "a b b a2");
}

// A file that a re-run script includes for the first time joins the list
// during the walk and runs once.
TEST_F(SqReload, FilesIncludedDuringAReloadRunOnce) {
  tmp.write("main.nut", tracer("main"));
  ASSERT_TRUE(machine.include("main.nut"));
  tmp.write("extra.nut", tracer("extra"));
  // Several new files, so that the list grows while it is walked.
  std::string includes;
  for (int i = 0; i < 20; i++) {
    const std::string name = "more" + std::to_string(i) + ".nut";
    tmp.write(name, "");
    includes += "include(\"" + name + "\")\n";
  }
  tmp.write("main.nut", tracer("main2", "include(\"extra.nut\")\n" + includes));
  tmp.shiftTime("main.nut", 10);
  EXPECT_TRUE(machine.reload(false));
  EXPECT_EQ(order(), "main main2 extra");
  EXPECT_EQ(machine.files().count(), 22);
  EXPECT_FALSE(machine.filesChanged());
}

TEST_F(SqReload, EmptyListAndMissingFiles) {
  EXPECT_FALSE(machine.filesChanged());
  EXPECT_TRUE(machine.reload(false));
  EXPECT_TRUE(machine.reload(true));

  StdoutCapture out;
  EXPECT_FALSE(machine.include("missing.nut"));
  EXPECT_EQ(out.take(), "");
  // Listed anyway, so that creating it later counts as a change.
  ASSERT_EQ(machine.files().count(), 1);
  EXPECT_EQ(machine.files()[0].mtime, 0);
  EXPECT_FALSE(machine.filesChanged());
  tmp.write("missing.nut", tracer("late"));
  EXPECT_TRUE(machine.filesChanged());
  EXPECT_TRUE(machine.reload(false));
  EXPECT_EQ(order(), "late");
}

// The list outlives the machine: a new machine keeps watching the same files.
TEST_F(SqReload, InitAndCloseKeepTheFileList) {
  tmp.write("a.nut", tracer("a"));
  ASSERT_TRUE(machine.include("a.nut"));
  machine.close();
  EXPECT_EQ(machine.vm(), nullptr);
  EXPECT_EQ(machine.files().count(), 1);
  ASSERT_TRUE(machine.init(1024));
  EXPECT_EQ(machine.files().count(), 1);
  EXPECT_TRUE(machine.include("a.nut"));  // already listed: not run in the new machine
  EXPECT_EQ(order(), "");
  EXPECT_TRUE(machine.reload(true));
  EXPECT_EQ(order(), "a");
}

TEST_F(SqReload, BadIncludeArgumentsReachTheProgram) {
  tmp.write("bad.nut", "include(5)\n");
  StdoutCapture out;
  try {
    machine.include("bad.nut");
    ADD_FAILURE() << "no error";
  } catch (const sqbind::SquirrelError& e) {
    EXPECT_STREQ(e.message(), sqbind::TYPE_ERROR_TEXT);
  }
  out.take();
  EXPECT_EQ(sq_gettop(machine.vm()), 0);

  // A name too long for a path is refused with a message.
  const std::string longName(400, 'x');
  StdoutCapture out2;
  EXPECT_FALSE(machine.include(longName.c_str()));
  EXPECT_NE(out2.take().find("script path too long"), std::string::npos);
}

// A machine derived from the reloadable one adds its own functions.
struct ExtendedVM : SqReloadableVM {
  static void shout(const char* text, HSQUIRRELVM vm) {
    sq_pushroottable(vm);
    sq_pushstring(vm, "shouted", -1);
    sq_pushstring(vm, text, -1);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
  }
  bool registerFunctions() override {
    if (!SqReloadableVM::registerFunctions()) return false;
    sqbind::registerStringFunction(machine, "shout", shout);
    return true;
  }
};

TEST(SqReloadDerived, RegistersItsOwnFunctions) {
  TempFolder tmp;
  setScriptFolder(tmp.folder().c_str());
  tmp.write("s.nut", "include(\"t.nut\")\nshout(\"hi\")\n");
  tmp.write("t.nut", "");
  ExtendedVM machine;
  ASSERT_TRUE(machine.init(1024));
  EXPECT_TRUE(machine.include("s.nut"));
  EXPECT_EQ(rootString(machine.vm(), "shouted"), "hi");
  EXPECT_EQ(machine.files().count(), 2);
  machine.close();
  setScriptFolder(nullptr);
}

TEST(SqReloadFolder, DefaultsToTheProgramFolder) {
  setScriptFolder(nullptr);
  const std::string folder = scriptFolder();
  ASSERT_FALSE(folder.empty());
#ifdef _WIN32
  const char separator = '\\', *absolute = "C:/abs/x.nut", *resolved = "C:\\abs\\x.nut";
#else
  const char separator = '/', *absolute = "/abs/x.nut", *resolved = "/abs/x.nut";
#endif
  EXPECT_EQ(folder.back(), separator);
  char path[SCRIPT_PATH_SIZE];
  ASSERT_TRUE(SqReloadableVM::resolvePath("sky.nut", path, sizeof path));
  EXPECT_EQ(std::string(path), folder + "sky.nut");
  ASSERT_TRUE(SqReloadableVM::resolvePath(absolute, path, sizeof path));
  EXPECT_STREQ(path, resolved);
}

}  // namespace
