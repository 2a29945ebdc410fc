#pragma once
// A page file that appears only when it is complete: the writer fills a temporary file in the
// target's folder (created exclusively, mode 0666 less the umask, named as the settings writers name
// theirs, so that a run after one killed mid-page removes what it left), and Commit() syncs it and
// renames it onto the target. What is at the target is never written through: a symbolic link, a folder, a FIFO or a
// device there is refused, and so is a regular file unless overwriting was asked for (then it is
// replaced whole, never truncated in place). A page file left uncommitted removes its temporary.

#include <filesystem>
#include <optional>
#include <string>

namespace isisscan {

class PageFile {
 public:
  // Throws std::runtime_error with the reason when the temporary cannot be made.
  PageFile(std::filesystem::path target, bool overwrite);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  int Fd() const { return m_Fd; }
  // Throws std::runtime_error with the reason; the temporary is gone either way.
  void Commit();

  // Why the target cannot take a page; nothing when it can.
  static std::optional<std::string> TargetProblem(const std::filesystem::path& target, bool overwrite);

 private:
  void Discard();

  std::filesystem::path m_Target;
  std::filesystem::path m_Temporary;
  bool m_Overwrite;
  int m_Fd = -1;
};

}  // namespace isisscan
