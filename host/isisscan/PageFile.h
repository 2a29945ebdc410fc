#pragma once
// A page file that appears only when it is complete: the writer fills a temporary file in the
// target's folder (created exclusively, mode 0666 less the umask, named by the program's own
// prefix and its process id, ".isis-scan.<pid>-<n>-<n>.tmp", so that any later run writing to that
// folder removes what a run killed mid-page left, whatever names it wrote), and Commit() syncs it
// and renames it onto the target. What is at the target is never written through: a symbolic link, a folder, a FIFO or a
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
  // Removes the temporaries in `folder` that runs no longer running left: regular files of this
  // program's naming only; a link is neither followed nor removed.
  static void RemoveStaleTemporaries(const std::filesystem::path& folder);

 private:
  void Discard();

  std::filesystem::path m_Target;
  std::filesystem::path m_Temporary;
  bool m_Overwrite;
  int m_Fd = -1;
};

}  // namespace isisscan
