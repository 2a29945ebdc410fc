#pragma once
// Golden pictures of headless renders: tests/data/ui of the source tree the build came from.
// scripts/ui-goldens.sh rewrites them on purpose (M470_UI_WRITE_GOLDENS=1); a failing test never
// does.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TestImage.h"

namespace m470test {

// The source tree's tests/data/ui: named by the build's CMake cache, the build being anywhere.
inline std::filesystem::path GoldenDir() {
  namespace fs = std::filesystem;
  if (const char* dir = std::getenv("M470_UI_GOLDEN_DIR"); dir && *dir) return dir;
  std::error_code ec;
  for (fs::path at = fs::read_symlink("/proc/self/exe", ec).parent_path(); !at.empty() && at != at.root_path();
       at = at.parent_path()) {
    std::ifstream cache(at / "CMakeCache.txt");
    for (std::string line; std::getline(cache, line);) {
      const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
      if (line.rfind(key, 0) == 0) return fs::path(line.substr(key.size())) / "tests" / "data" / "ui";
    }
  }
  return {};
}

inline bool WriteGoldens() {
  const char* v = std::getenv("M470_UI_WRITE_GOLDENS");
  return v && std::string(v) == "1";
}

// Compares a render with its golden (or, writing goldens, replaces the golden): empty when equal,
// else what differs.
inline std::string CompareWithGolden(const std::string& rendered, const std::string& goldenName) {
  namespace fs = std::filesystem;
  if (GoldenDir().empty()) return "no source tree found for the golden pictures";
  const fs::path golden = GoldenDir() / goldenName;
  if (WriteGoldens()) {
    fs::create_directories(golden.parent_path());
    fs::copy_file(rendered, golden, fs::copy_options::overwrite_existing);
    std::printf("wrote %s\n", golden.c_str());
    return "";
  }
  RgbImage actual, expected;
  std::string error;
  if (!ReadPng(rendered, &actual, &error)) return error;
  if (!ReadPng(golden.string(), &expected, &error)) return error + " (scripts/ui-goldens.sh writes it)";
  const std::string difference = FirstDifference(actual, expected);
  return difference.empty() ? "" : difference + "; the render is " + rendered;
}

}  // namespace m470test
