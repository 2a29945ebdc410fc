#pragma once
// A private machine for a benchmark run: the build's install tree mirrored into a fresh sysroot,
// which goes again at the end of the program.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

class StagedSysroot {
 public:
  // The stage is $M470_STAGE_DIR when set, else the one the build made.
  explicit StagedSysroot(const std::filesystem::path& builtStage) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "m470-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    m_Root = pattern;
    setenv("M470_SYSROOT", m_Root.c_str(), 1);
    const char* env = std::getenv("M470_STAGE_DIR");
    const fs::path stage = env && *env ? fs::path(env) : builtStage;
    std::error_code ec;
    for (const char* top : {"Program Files", "bin", "lib"}) {
      if (!fs::exists(stage / top)) continue;
      for (auto it = fs::recursive_directory_iterator(stage / top, ec); it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        const fs::path to = m_Root / top / fs::relative(it->path(), stage / top);
        if (it->is_directory()) {
          fs::create_directories(to, ec);
        } else {
          fs::create_directories(to.parent_path(), ec);
          fs::create_symlink(it->path(), to, ec);
        }
      }
    }
  }
  ~StagedSysroot() {
    std::error_code ec;
    if (!m_Root.empty()) std::filesystem::remove_all(m_Root, ec);
  }
  StagedSysroot(const StagedSysroot&) = delete;
  StagedSysroot& operator=(const StagedSysroot&) = delete;

 private:
  std::filesystem::path m_Root;
};

}  // namespace bench
