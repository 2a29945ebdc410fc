#pragma once
// A fresh emulated machine per test: a temporary sysroot that M470_SYSROOT points at while the
// object lives. InstallStage() makes the build's staged install tree visible inside it (files are
// linked, folders are real, so a test may write next to installed files without touching the stage;
// a file is replaced by removing its link first). The scan panel library is not mirrored: a test that
// wants the panel places it.

#include <filesystem>
#include <string>

namespace m470test {

class TestSysroot {
 public:
  TestSysroot();
  ~TestSysroot();
  TestSysroot(const TestSysroot&) = delete;
  TestSysroot& operator=(const TestSysroot&) = delete;

  const std::filesystem::path& Root() const { return m_Root; }
  // Mirrors the staged install tree (stage/Program Files, stage/bin, stage/lib) into this sysroot.
  void InstallStage();

  static std::filesystem::path StageDir();

 private:
  std::filesystem::path m_Root;
  std::string m_Previous;
  bool m_HadPrevious = false;
};

}  // namespace m470test
