#pragma once
// The log-in: candidates for an access code from the key file beside the program, then the
// profile's "Key", then one line typed by the user, each checked against the installation's codes.
// A code never comes from the command line or the environment, and its text is never logged.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "svctool/app/AccessCodes.h"
#include "svctool/app/CodeFailures.h"

namespace brisko {

// The key file of a program: its path with ".KEY" in place of a final ".EXE" (any case), else with
// ".KEY" appended. The rest of the path keeps its case.
std::filesystem::path KeyFilePath(const std::filesystem::path& program);

// The key file's candidate: its first line without the line end; nothing when the file is missing
// or refused (refusals in `problem`).
std::optional<std::string> ReadKeyFileCandidate(const std::filesystem::path& keyFile, std::string& problem);

// The wait after a wrong code: 1 s, then twice the last, at most 16 s.
class WrongCodeDelay {
 public:
  int64_t NextMs();

 private:
  int64_t m_NextMs = 1000;
};

// What one typed code gave.
struct CodeVerdict {
  int32_t level = 0;     // the level reached; 0: refused
  int64_t waitMs = 0;    // refused: the wait before the next code is checked
  std::string refusal;   // refused with no wait (locked out): why; no code is checked any more
};

// The codes typed into a window that stays open while the user tries again: the window serves the
// wait after a wrong code on its own timer, so that it can say so meanwhile, and calls Waited()
// once the wait has passed or the user gave up.
class PasswordCheck {
 public:
  virtual ~PasswordCheck() = default;
  virtual CodeVerdict Check(const std::string& code) = 0;
  virtual void Waited() = 0;
};

struct LogInSources {
  std::filesystem::path keyFile;            // empty: no key file
  std::function<std::string()> profileKey;  // the profile's "Key"; null: none
  int input = -1;                           // where the user types a line; -1: nobody to ask
  // Asks the user (the password dialog) after the sources above: every code entered goes through
  // the check it is handed, until one is taken; the level reached, 0 when the user gave up. Null:
  // not asked (then `input` is read once).
  std::function<int32_t(PasswordCheck&)> ask;
  // Told why a source that is there was not used (a key file refused), and of a lock-out; null:
  // only logged.
  std::function<void(const std::string&)> notice;
  // The user's wrong codes shared with the user's other processes; null: this process's own
  // delay only.
  CodeFailures* failures = nullptr;
};

// The level reached, 0 when no source gave a code. Each wrong code is logged by its source and
// followed by the delay's next wait (on the process clock).
int32_t LogIn(const AccessCodes& codes, const LogInSources& sources, WrongCodeDelay& delay);

}  // namespace brisko
