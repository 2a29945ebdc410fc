#pragma once
// The access codes of the installation: "470Tool.access" in the tool's folder, one line per code
// in the order they are compared, "<level> <Argon2id string>" (as crypto_pwhash_str makes it).
// Empty lines and lines starting with '#' are skipped. The codes themselves are nowhere: a
// candidate is upper-cased and checked against every stored hash. `BriskoTool --set-code LEVEL`
// makes the lines (svctool/app/SetAccessCode.h); the installation seeds none.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

inline constexpr const char* kAccessFileName = "470Tool.access";
// Far above six codes; a larger file is not an access file.
inline constexpr size_t kAccessFileMaxBytes = 16 * 1024;
inline constexpr size_t kAccessCodesMax = 64;
// The longest candidate the log-in reads; a longer one matches no code.
inline constexpr size_t kCandidateMax = 256;
// The fewest characters of a code that --set-code sets.
inline constexpr size_t kAccessCodeMinChars = 8;

struct AccessCode {
  int32_t level = 0;
  std::string hash;  // "$argon2id$v=19$m=...,t=...,p=1$salt$hash"
  uint32_t memoryKiB = 0;
  uint32_t passes = 0;
};

struct AccessCodes {
  std::vector<AccessCode> codes;  // in the order they are compared
};

// One line of the file (without its line end): a code, nothing for an empty or comment line, or
// what is wrong with it. A hash whose cost is beyond what a log-in may spend is refused here, not
// met at the log-in.
struct AccessLine {
  std::optional<AccessCode> code;
  const char* problem = nullptr;
};
AccessLine ParseAccessLine(std::string_view line);

// The codes of a file's text, or nothing with what is wrong (and on which line) in `problem`. A
// text that holds no code is refused unless `noneAllowed` (a file --set-code adds a code to).
std::optional<AccessCodes> ParseAccessCodes(std::string_view text, std::string& problem, bool noneAllowed = false);

// Reads and parses the file; refused as ReadOwnedFile refuses (a link, not a regular file, not
// ours or root's, writable by others), when missing, or when it does not parse.
std::optional<AccessCodes> LoadAccessCodes(const std::filesystem::path& path, std::string& problem);

// The candidate as it is compared: ASCII letters upper-cased, nothing trimmed.
std::string CandidateForm(std::string_view candidate);

// The level of the first code the candidate (upper-cased here) is, else 0. Every code is checked,
// whichever matches, so the time taken does not tell which line matched. An empty candidate is
// no code and matches none.
int32_t MatchAccessCode(const AccessCodes& codes, std::string_view candidate);

// Why `code` cannot be set as a new access code, in words; empty when it can. The rule: at least
// kAccessCodeMinChars characters and at most kCandidateMax bytes (what the log-in reads), no
// control character, no blank at either end (the log-in does not trim).
std::string NewAccessCodeProblem(std::string_view code);
// The rule above as a sentence, for a refusal.
std::string AccessCodeRule();

// The Argon2id string of the code's compared form at the library's interactive cost (as
// crypto_pwhash_str makes it); nothing when the library cannot (out of memory). The compared form
// is wiped after.
std::optional<std::string> HashAccessCode(std::string_view code);

// The access file's text with `level`'s code line replaced by "<level> <hash>" (in the place of its
// first line; any further line of that level dropped) or, when it has none, that line added at the
// end. Every other line stays as it was, comments and line ends included. Nothing, with the line
// that does not parse or what the new text breaks in `problem`, when it is not an access file.
std::optional<std::string> WithAccessCode(std::string_view text, int32_t level, std::string_view hash,
                                          std::string& problem);

}  // namespace brisko
