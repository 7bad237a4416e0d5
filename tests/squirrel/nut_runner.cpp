// Runs each .nut script of the conformance suite through the sq interpreter and compares its output with
// the expected files line for line. In an expected file, the lines between "@unordered" and "@end" may
// appear in any order (for table iteration, whose order is the hash table's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutSeconds = 30;

std::vector<std::string> scriptNames() {
	std::vector<std::string> names;
	for (const auto &entry : fs::directory_iterator(NUT_SCRIPT_DIR))
		if (entry.path().extension() == ".nut") names.push_back(entry.path().stem().string());
	std::sort(names.begin(), names.end());
	return names;
}

bool readText(const fs::path &p, std::string &out) {
	std::ifstream in(p, std::ios::binary);
	if (!in) return false;
	std::ostringstream ss;
	ss << in.rdbuf();
	out = ss.str();
	return true;
}

std::vector<std::string> splitLines(const std::string &text) {
	std::vector<std::string> lines;
	std::string cur;
	for (char c : text) {
		if (c == '\n') {
			lines.push_back(cur);
			cur.clear();
		} else {
			cur += c;
		}
	}
	if (!cur.empty()) lines.push_back(cur);
	return lines;
}

struct Directives {
	std::string args;
	int exitCode = 0;
};

// Reads "// args:" and "// exit:" from the comment lines at the top of the script.
Directives readDirectives(const std::string &script) {
	Directives d;
	for (const std::string &line : splitLines(script)) {
		if (line.rfind("//", 0) != 0) break;
		const std::string body = line.substr(2);
		const size_t colon = body.find(':');
		if (colon == std::string::npos) continue;
		std::string key = body.substr(0, colon);
		key.erase(0, key.find_first_not_of(' '));
		const std::string value = body.substr(colon + 1);
		if (key == "args") d.args = value;
		else if (key == "exit") d.exitCode = std::atoi(value.c_str());
	}
	return d;
}

// Compares actual output with the expected lines; returns an empty string when they agree.
std::string compareOutput(const std::vector<std::string> &expected, const std::vector<std::string> &actual) {
	size_t a = 0;
	for (size_t e = 0; e < expected.size(); ++e) {
		if (expected[e] == "@unordered") {
			std::vector<std::string> want;
			for (++e; e < expected.size() && expected[e] != "@end"; ++e) want.push_back(expected[e]);
			if (a + want.size() > actual.size()) return "output ends inside an unordered block";
			std::vector<std::string> got(actual.begin() + static_cast<std::ptrdiff_t>(a),
			                             actual.begin() + static_cast<std::ptrdiff_t>(a + want.size()));
			std::sort(want.begin(), want.end());
			std::sort(got.begin(), got.end());
			for (size_t i = 0; i < want.size(); ++i)
				if (want[i] != got[i])
					return "unordered block at output line " + std::to_string(a + 1) + ": expected a line \"" + want[i] +
					       "\", found \"" + got[i] + "\" among the others";
			a += want.size();
			continue;
		}
		if (a >= actual.size()) return "output ends before expected line " + std::to_string(e + 1) + ": \"" + expected[e] + "\"";
		if (expected[e] != actual[a])
			return "line " + std::to_string(a + 1) + ": expected \"" + expected[e] + "\", got \"" + actual[a] + "\"";
		++a;
	}
	if (a < actual.size()) return "unexpected extra output at line " + std::to_string(a + 1) + ": \"" + actual[a] + "\"";
	return {};
}

class NutScript : public testing::TestWithParam<std::string> {};

TEST_P(NutScript, OutputMatches) {
	const std::string name = GetParam();
	const fs::path dir = NUT_SCRIPT_DIR;
	std::string script;
	ASSERT_TRUE(readText(dir / (name + ".nut"), script));
	const Directives d = readDirectives(script);

	fs::create_directories(NUT_WORK_DIR);
	const fs::path work = NUT_WORK_DIR;
	const fs::path outFile = work / (name + ".stdout"), errFile = work / (name + ".stderr"), rcFile = work / (name + ".rc");
	// The script runs from its own folder under its bare file name, which is the source name in messages.
	const std::string cmd = "cd '" + dir.string() + "' && timeout " + std::to_string(kTimeoutSeconds) + " '" SQ_PROGRAM "' " +
	                        name + ".nut " + d.args + " > '" + outFile.string() + "' 2> '" + errFile.string() +
	                        "' < /dev/null; echo $? > '" + rcFile.string() + "'";
	ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

	std::string out, err, rc, expectOut, expectErr;
	readText(outFile, out);
	readText(errFile, err);
	readText(rcFile, rc);
	readText(dir / (name + ".out"), expectOut);
	const bool haveErr = readText(dir / (name + ".err"), expectErr);

	EXPECT_EQ(std::atoi(rc.c_str()), d.exitCode) << "exit code of " << name << ".nut; stderr:\n" << err;
	const std::string outDiff = compareOutput(splitLines(expectOut), splitLines(out));
	EXPECT_TRUE(outDiff.empty()) << name << ".out: " << outDiff << "\nstdout was:\n" << out << "\nstderr was:\n" << err;
	if (haveErr) {
		const std::string errDiff = compareOutput(splitLines(expectErr), splitLines(err));
		EXPECT_TRUE(errDiff.empty()) << name << ".err: " << errDiff << "\nstderr was:\n" << err;
	} else {
		EXPECT_TRUE(err.empty()) << "unexpected standard error output:\n" << err;
	}
}

INSTANTIATE_TEST_SUITE_P(Scripts, NutScript, testing::ValuesIn(scriptNames()),
                         [](const testing::TestParamInfo<std::string> &p) { return p.param; });

// The comparison itself: ordered lines must match exactly, unordered blocks as sets of lines.
TEST(NutCompare, OrderedAndUnorderedBlocks) {
	const std::vector<std::string> expected = {"a", "@unordered", "x", "y", "z", "@end", "b"};
	EXPECT_EQ(compareOutput(expected, {"a", "z", "x", "y", "b"}), "");
	EXPECT_NE(compareOutput(expected, {"a", "z", "x", "x", "b"}), "");
	EXPECT_NE(compareOutput(expected, {"a", "x", "y", "z"}), "");
	EXPECT_NE(compareOutput(expected, {"a", "x", "y", "z", "b", "c"}), "");
	EXPECT_NE(compareOutput({"a", "b"}, {"b", "a"}), "");
}

} // namespace
