// Build-time tool: turns one shader source (NAME.sh) into its cache files
// cache/NAME[@DEFINE...].cache, one per variant, after validating every
// stage with glslangValidator.
//
// Source layout (GLSL 4.50 without the version line):
//   //@variants FIRST FINAL A,B   variants besides the plain one; a comma
//                                 joins several defines into one variant
//   ...common code...
//   //@vertex
//   ...vertex stage...
//   //@pixel
//   ...pixel stage...
//
// In any section, "//@include NAME.shi" puts the text of that file (beside
// the source; includes do not nest) in place of the line: pieces shared by
// several shaders live once. Compile errors inside it are reported as
// source string 1, line numbers of the piece.
//
// Usage: shadercache VALIDATOR SOURCE.sh CACHE_DIR WORK_DIR STAMP_FILE
#include <errno.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/d3d_shader_abi.h"

namespace fs = std::filesystem;

namespace {

struct Source {
  std::string common, vertex, pixel;
  int commonLine = 1, vertexLine = 1, pixelLine = 1;
  std::vector<std::vector<std::string>> variants;  // each a list of defines
};

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool readFile(const fs::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buf;
  buf << in.rdbuf();
  *text = buf.str();
  return bool(in) || in.eof();
}

// The text of an included piece, between #line directives that number its
// lines as source string 1 and then resume the includer's numbering.
bool includedText(const fs::path& dir, const std::string& line, int lineNo, std::string* text, std::string* error) {
  std::istringstream words(line.substr(10));
  std::string name;
  words >> name;
  if (name.empty()) {
    *error = "line " + std::to_string(lineNo) + ": //@include needs a file name";
    return false;
  }
  std::string piece;
  if (!readFile(dir / name, &piece)) {
    *error = "line " + std::to_string(lineNo) + ": can't read included " + (dir / name).string();
    return false;
  }
  if (piece.find("//@") != std::string::npos) {
    *error = "included " + name + " may not hold //@ lines (includes do not nest)";
    return false;
  }
  if (!piece.empty() && piece.back() != '\n') piece += '\n';
  *text = "#line 1 1\n" + piece + "#line " + std::to_string(lineNo + 1) + " 0\n";
  return true;
}

bool parseSource(const std::string& text, const fs::path& dir, Source* out, std::string* error) {
  out->variants.push_back({});
  std::istringstream in(text);
  std::string line;
  std::string* section = &out->common;
  int lineNo = 0;
  bool haveVertex = false, havePixel = false;
  while (std::getline(in, line)) {
    lineNo++;
    if (startsWith(line, "//@variants")) {
      std::istringstream words(line.substr(11));
      std::string word;
      while (words >> word) {
        std::vector<std::string> defines;
        size_t start = 0;
        while (start <= word.size()) {
          size_t comma = word.find(',', start);
          std::string d = word.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
          if (!d.empty()) defines.push_back(d);
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
        if (!defines.empty()) out->variants.push_back(defines);
      }
      section->append("\n");
      continue;
    }
    if (startsWith(line, "//@include")) {
      std::string piece;
      if (!includedText(dir, line, lineNo, &piece, error)) return false;
      section->append(piece);
      continue;
    }
    if (startsWith(line, "//@vertex")) {
      section = &out->vertex;
      out->vertexLine = lineNo + 1;
      haveVertex = true;
      continue;
    }
    if (startsWith(line, "//@pixel")) {
      section = &out->pixel;
      out->pixelLine = lineNo + 1;
      havePixel = true;
      continue;
    }
    section->append(line).append("\n");
  }
  if (!haveVertex || !havePixel) {
    *error = "needs a //@vertex and a //@pixel section";
    return false;
  }
  return true;
}

std::string macroName(const std::string& define) {
  std::string s = define;
  for (char& c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
  return s;
}

std::string stageText(const Source& src, const std::vector<std::string>& defines, bool vertex) {
  std::string t = SHADER_VERSION_LINE;
  for (const std::string& d : defines) t += "#define " + macroName(d) + " 1\n";
  t += vertex ? SHADER_VS_PRELUDE : SHADER_PS_PRELUDE;
  t += "#line " + std::to_string(src.commonLine) + "\n" + src.common;
  t += "#line " + std::to_string(vertex ? src.vertexLine : src.pixelLine) + "\n";
  t += vertex ? src.vertex : src.pixel;
  t += vertex ? SHADER_VS_EPILOGUE : SHADER_PS_EPILOGUE;
  return t;
}

bool writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

void putU32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; i++) s->push_back(char((v >> (8 * i)) & 255));
}

// Runs the validator on the file directly, with an argument vector: no shell
// sees the file name, so quotes, spaces or "$(...)" in it are only characters.
bool validate(const std::string& validator, const fs::path& file) {
  const std::string path = file.string();
  char* const args[] = {const_cast<char*>(validator.c_str()), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, validator.c_str(), nullptr, nullptr, args, environ) != 0) {
    fprintf(stderr, "shadercache: can't run %s\n", validator.c_str());
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: shadercache VALIDATOR SOURCE.sh CACHE_DIR WORK_DIR STAMP_FILE\n");
    return 2;
  }
  std::string validator = argv[1];
  fs::path sourcePath = argv[2], cacheDir = argv[3], workDir = argv[4], stamp = argv[5];
  std::string text;
  if (!readFile(sourcePath, &text)) {
    fprintf(stderr, "shadercache: can't read %s\n", sourcePath.c_str());
    return 1;
  }
  Source src;
  std::string error;
  if (!parseSource(text, sourcePath.parent_path(), &src, &error)) {
    fprintf(stderr, "%s: %s\n", sourcePath.c_str(), error.c_str());
    return 1;
  }
  std::error_code ec;
  fs::create_directories(cacheDir, ec);
  fs::create_directories(workDir, ec);
  std::string name = sourcePath.filename().string();
  for (const auto& defines : src.variants) {
    std::string suffix;
    for (const std::string& d : defines) {
      suffix += '@';
      suffix += macroName(d);
    }
    std::string vs = stageText(src, defines, true), ps = stageText(src, defines, false);
    fs::path vsFile = workDir / (name + suffix + ".vert"), psFile = workDir / (name + suffix + ".frag");
    if (!writeFile(vsFile, vs) || !writeFile(psFile, ps)) {
      fprintf(stderr, "shadercache: can't write into %s\n", workDir.c_str());
      return 1;
    }
    if (!validate(validator, vsFile) || !validate(validator, psFile)) {
      fprintf(stderr, "%s%s: shader does not compile\n", sourcePath.c_str(), suffix.c_str());
      return 1;
    }
    // Names block: the source name and its defines.
    std::string names = name + '\0';
    for (const std::string& d : defines) names += d + '\0';
    names += '\0';
    std::string file;
    putU32(&file, SHADER_CACHE_MAGIC);
    putU32(&file, uint32_t(names.size()));
    putU32(&file, uint32_t(vs.size()));
    putU32(&file, uint32_t(ps.size()));
    file += names + vs + ps;
    fs::path out = cacheDir / (name + suffix + ".cache");
    if (!writeFile(out, file)) {
      fprintf(stderr, "shadercache: can't write %s\n", out.c_str());
      return 1;
    }
  }
  return writeFile(stamp, "ok\n") ? 0 : 1;
}
