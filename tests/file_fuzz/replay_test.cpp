// Replays every input kept for the file readers' fuzzers: the seeds and what the fuzzers added
// (corpus_READER), and any input that once crashed a reader (crashes/READER-*). None may crash, hang
// or trip a sanitizer (run the ASan build to check that).
#include "fuzz_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Reader {
  const char *name;
  int (*run)(const uint8_t *, size_t);
};

const Reader READERS[] = {{"tga", runTgaFuzzInput},
                          {"dds", runDdsFuzzInput},
                          {"shader_cache", runShaderCacheFuzzInput},
                          {"settings", runSettingsFuzzInput}};

std::vector<fs::path> inputsOf(const std::string &reader) {
  std::vector<fs::path> files;
  for (const auto &e : fs::directory_iterator(fs::path(FILE_FUZZ_DIR) / ("corpus_" + reader)))
    if (e.is_regular_file()) files.push_back(e.path());
  for (const auto &e : fs::directory_iterator(fs::path(FILE_FUZZ_DIR) / "crashes"))
    if (e.is_regular_file() && e.path().filename().string().rfind(reader + "-", 0) == 0) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FileFuzzCorpus, EveryKeptInputIsReadWithoutFault) {
  for (const Reader &r : READERS) {
    const std::vector<fs::path> files = inputsOf(r.name);
    EXPECT_FALSE(files.empty()) << "no corpus for " << r.name;
    for (const fs::path &path : files) {
      SCOPED_TRACE(path.string());
      std::ifstream in(path, std::ios::binary);
      const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(r.run(reinterpret_cast<const uint8_t *>(data.data()), data.size()), 0);
    }
  }
}

}  // namespace
