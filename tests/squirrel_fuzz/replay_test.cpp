// Replays every input kept in tests/squirrel/fuzz_corpus and fuzz_corpus_rex through the fuzz entry points. Each of them
// once found a new path; none may crash, hang or trip a sanitizer (run the ASan build to check that).
#include "fuzz_squirrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> corpusFiles(const char *dir) {
	std::vector<std::string> files;
	for (const auto &entry : fs::directory_iterator(dir))
		if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path().string());
	std::sort(files.begin(), files.end());
	return files;
}

void replay(const char *dir, int (*run)(const uint8_t *, size_t)) {
	const std::vector<std::string> files = corpusFiles(dir);
	ASSERT_FALSE(files.empty()) << "no corpus in " << dir;
	for (const std::string &path : files) {
		SCOPED_TRACE(path);
		std::ifstream in(path, std::ios::binary);
		const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		EXPECT_EQ(run(reinterpret_cast<const uint8_t *>(data.data()), data.size()), 0);
	}
}

TEST(SquirrelFuzzCorpus, EveryScriptRunsToCompletion) { replay(SQ_FUZZ_CORPUS_DIR, runFuzzInput); }

TEST(SquirrelFuzzCorpus, EveryRegexpInputRunsToCompletion) { replay(SQ_REX_FUZZ_CORPUS_DIR, runRexFuzzInput); }

} // namespace
