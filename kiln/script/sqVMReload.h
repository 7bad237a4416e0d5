// A script machine whose scripts can be edited while the program runs: it
// remembers every file run in it (the main script and everything it pulls in
// with the script function `include`), notices when one changes on disk and
// runs the changed files again, which replaces the functions they define.
#pragma once
#include <cstdint>

#include "cont/dynArray.h"
#include "script/sqbind.h"

constexpr int SCRIPT_PATH_SIZE = 260;

struct SqFileRecord {
  char path[SCRIPT_PATH_SIZE];  // full path
  int64_t mtime;                // platform_file_mtime at the last run, 0: not examinable
};

// The folder that relative script names resolve against: the program folder,
// unless a folder is set here (tests use a temporary one). The folder must end
// with '/'; null or "" goes back to the program folder.
void setScriptFolder(const char* folder);
const char* scriptFolder();

class SqReloadableVM {
 public:
  SqReloadableVM();
  virtual ~SqReloadableVM();
  SqReloadableVM(const SqReloadableVM&) = delete;
  SqReloadableVM& operator=(const SqReloadableVM&) = delete;

  // Opens a fresh machine (closing any old one) and registers the functions.
  // False only when no machine can be created. The file list is kept.
  virtual bool init(int initialStackSize);
  virtual void close();
  // Runs the named file once per machine: a name already listed (compared
  // without regard to case) reports true and runs nothing. A new file joins
  // the list even when running it fails.
  virtual bool include(const char* name);
  // True when any listed file's modification time differs from the stored one.
  virtual bool filesChanged();
  virtual bool reload(bool force);
  // `include` and the standard math and string libraries; a derived machine
  // adds its own functions here.
  virtual bool registerFunctions();
  // Runs again every listed file whose time changed (all with force), storing
  // the new time first; stops at the first failure.
  virtual bool reloadFiles(bool force);

  HSQUIRRELVM vm() const { return machine; }
  const dynArray<SqFileRecord>& files() const { return fileList; }

  // The full path that include would use for name; false when it is too long.
  static bool resolvePath(const char* name, char* out, int outSize);

 protected:
  HSQUIRRELVM machine;
  dynArray<SqFileRecord> fileList;
};
