#pragma once
// The wrong access codes a user typed in a row, kept where every process of that user sees them
// (a private file of the user's), so that guesses in parallel or one process after another share
// one wait and one limit: after each wrong code the next try waits 1 s, then twice as long each
// time up to 16 s; after ten in a row every try is refused for a quarter of an hour after the
// last. A right code starts the count again.

#include <cstdint>
#include <filesystem>
#include <string>

namespace brisko {

class CodeFailures {
 public:
  static constexpr uint32_t kLimit = 10;
  static constexpr int64_t kLockOutMs = 15 * 60 * 1000;

  // The record in `file` (its folder is made private when missing).
  explicit CodeFailures(std::filesystem::path file);
  ~CodeFailures();
  CodeFailures(const CodeFailures&) = delete;
  CodeFailures& operator=(const CodeFailures&) = delete;

  // Takes the user's turn (other processes of the user wait for theirs) and reads the record.
  // False with why in `problem` when the record cannot be used.
  bool Begin(std::string& problem);
  // While locked out: the milliseconds left; else 0.
  int64_t LockedOutMs(int64_t nowMs) const;
  // A wrong code: counted and stamped; the wait that follows it.
  int64_t Wrong(int64_t nowMs);
  // A right code: the count starts again.
  void Right();
  // Gives the turn to the next process.
  void End();

  uint32_t Count() const { return m_Count; }
  // The default place: a private folder of the user's.
  static std::filesystem::path DefaultFile();
  // Wall-clock milliseconds, which other processes share.
  static int64_t WallMs();

 private:
  bool Store();

  std::filesystem::path m_File;
  int m_Fd = -1;
  uint32_t m_Count = 0;
  int64_t m_LastMs = 0;
};

}  // namespace brisko
