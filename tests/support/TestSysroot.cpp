#include "tests/support/TestSysroot.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/TestFixtures.h"

namespace fs = std::filesystem;

namespace m470test {

namespace {
// The scan panel library stays out: with it every driver start would make a panel with its own
// thread. A test that wants the panel places the library itself.
bool LeftOut(const fs::path& file) { return file.filename() == "libvedavavi.so"; }

void Mirror(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    const fs::path target = to / entry.path().filename();
    if (entry.is_directory()) {
      Mirror(entry.path(), target);
    } else if (!LeftOut(entry.path()) && !fs::exists(fs::symlink_status(target))) {
      fs::create_symlink(entry.path(), target);
    }
  }
}
}  // namespace

fs::path TestSysroot::StageDir() {
  if (const char* env = std::getenv("M470_STAGE_DIR"); env && *env) return env;
#ifdef M470_STAGE_DIR
  // The fuzz programs, which have no list of paths beside them.
  return M470_STAGE_DIR;
#else
  return FixturePath("M470_STAGE_DIR");
#endif
}

TestSysroot::TestSysroot() {
  std::string pattern = (fs::temp_directory_path() / "m470-sysroot-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_Root = pattern;
  if (const char* prev = std::getenv("M470_SYSROOT")) {
    m_HadPrevious = true;
    m_Previous = prev;
  }
  setenv("M470_SYSROOT", m_Root.c_str(), 1);
}

TestSysroot::~TestSysroot() {
  if (m_HadPrevious) {
    setenv("M470_SYSROOT", m_Previous.c_str(), 1);
  } else {
    unsetenv("M470_SYSROOT");
  }
  std::error_code ec;
  fs::remove_all(m_Root, ec);
}

void TestSysroot::InstallStage() {
  const fs::path stage = StageDir();
  for (const char* top : {"Program Files", "bin", "lib"}) {
    if (fs::exists(stage / top)) Mirror(stage / top, m_Root / top);
  }
}

}  // namespace m470test
