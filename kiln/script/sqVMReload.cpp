#include "script/sqVMReload.h"

#include <sqstdmath.h>
#include <sqstdstring.h>

#include <cctype>
#include <cstring>

#include "misc/log.h"
#include "misc/utils.h"
#include "platform/appPath.h"
#include "platform/platform_files.h"

namespace {

constexpr const char* REGISTRY_KEY = "SqReloadableVM";

char g_scriptFolder[SCRIPT_PATH_SIZE];

bool sameTextIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
  return *a == *b;
}

// What the script function `include` runs.
void includeHandler(const char* name, HSQUIRRELVM vm) {
  SqReloadableVM* owner = (SqReloadableVM*)sqbind::getReg(vm, REGISTRY_KEY);
  ASSERT(owner);
  owner->include(name);
}

}  // namespace

void setScriptFolder(const char* folder) { copyText(g_scriptFolder, sizeof g_scriptFolder, folder); }

const char* scriptFolder() { return g_scriptFolder[0] ? g_scriptFolder : platform_app_dir(); }

SqReloadableVM::SqReloadableVM() : machine(nullptr) {}

SqReloadableVM::~SqReloadableVM() { SqReloadableVM::close(); }

bool SqReloadableVM::init(int initialStackSize) {
  close();
  machine = sqbind::createVM(initialStackSize);
  if (!machine) return false;
  sqbind::setReg(machine, REGISTRY_KEY, this);
  return registerFunctions();
}

void SqReloadableVM::close() {
  if (!machine) return;
  sqbind::destroyVM(machine);
  machine = nullptr;
}

bool SqReloadableVM::registerFunctions() {
  sqbind::registerStringFunction(machine, "include", includeHandler);
  sq_pushroottable(machine);
  sqstd_register_mathlib(machine);
  sqstd_register_stringlib(machine);
  sq_pop(machine, 1);
  return true;
}

bool SqReloadableVM::resolvePath(const char* name, char* out, int outSize) {
  if (!name) name = "";
  // Absolute names are kept; everything else lies in the program folder,
  // whichever script asks for it.
  const bool absolute = name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':');
  char joined[SCRIPT_PATH_SIZE];
  formatText(joined, sizeof joined, "%s%s", absolute ? "" : scriptFolder(), name);
  const size_t wanted = strlen(absolute ? "" : scriptFolder()) + strlen(name);
  if (wanted >= sizeof joined) return false;
  if (platform_full_path(joined, out, outSize)) return true;
  if ((int)wanted >= outSize) return false;
  copyText(out, outSize, joined);
  return true;
}

bool SqReloadableVM::include(const char* name) {
  if (!machine) return false;
  SqFileRecord record;
  if (!resolvePath(name, record.path, sizeof record.path)) {
    logLine("script path too long: '%s'", name ? name : "");
    return false;
  }
  for (const SqFileRecord& r : fileList)
    if (sameTextIgnoringCase(r.path, record.path)) return true;
  record.mtime = platform_file_mtime(record.path);
  fileList.push(record);
  return sqbind::runFile(machine, record.path);
}

bool SqReloadableVM::filesChanged() {
  for (const SqFileRecord& r : fileList)
    if (platform_file_mtime(r.path) != r.mtime) return true;
  return false;
}

bool SqReloadableVM::reload(bool force) { return reloadFiles(force); }

bool SqReloadableVM::reloadFiles(bool force) {
  // The count is read anew each turn: a re-run file may include new ones.
  for (int i = 0; i < fileList.count(); i++) {
    const int64_t now = platform_file_mtime(fileList[i].path);
    if (!force && now == fileList[i].mtime) continue;
    // The time is stored before the run, so a file that fails is not run
    // again until it changes once more.
    if (!machine) return false;
    fileList[i].mtime = now;
    // A copy: running the file may grow (and move) the list.
    char path[SCRIPT_PATH_SIZE];
    copyText(path, sizeof path, fileList[i].path);
    if (!sqbind::runFile(machine, path)) return false;
  }
  return true;
}
