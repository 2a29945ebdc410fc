/*
 * Finds a path by name in a list kept beside the running program. The list is read on the first
 * lookup and then kept, so a later change to the file goes unnoticed.
 */
#include "tests/support/TestFixtures.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace m470test {

namespace {

std::filesystem::path ListFile() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("the test program's own path is unknown: " + error.message());
  return program.string() + ".fixtures";
}

std::map<std::string, std::string, std::less<>> ReadList() {
  const std::filesystem::path file = ListFile();
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::map<std::string, std::string, std::less<>> paths;
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    // A line with no '=' or no name before it is skipped. Of a name given twice the first stays,
    // since emplace leaves an existing entry alone.
    if (equals == std::string::npos || equals == 0) continue;
    paths.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return paths;
}

}  // namespace

std::string FixturePath(std::string_view name) {
  static std::once_flag read;
  static std::map<std::string, std::string, std::less<>> paths;
  // If ReadList throws, the flag stays unset and the next call reads again.
  std::call_once(read, [] { paths = ReadList(); });
  const auto it = paths.find(name);
  if (it == paths.end()) throw std::runtime_error("no fixture " + std::string(name) + " in " + ListFile().string());
  return it->second;
}

}  // namespace m470test
