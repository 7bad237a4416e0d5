// Replays every input kept in tests/squirrel/fuzz_corpus through the fuzz entry point. Each of them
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

std::vector<std::string> corpusFiles() {
	std::vector<std::string> files;
	for (const auto &entry : fs::directory_iterator(SQ_FUZZ_CORPUS_DIR))
		if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path().string());
	std::sort(files.begin(), files.end());
	return files;
}

TEST(SquirrelFuzzCorpus, EveryInputRunsToCompletion) {
	const std::vector<std::string> files = corpusFiles();
	ASSERT_FALSE(files.empty()) << "no corpus in " << SQ_FUZZ_CORPUS_DIR;
	for (const std::string &path : files) {
		SCOPED_TRACE(path);
		std::ifstream in(path, std::ios::binary);
		const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		EXPECT_EQ(runFuzzInput(reinterpret_cast<const uint8_t *>(data.data()), data.size()), 0);
	}
}

} // namespace
