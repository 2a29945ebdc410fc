#pragma once
// The access codes of the installation: "470Tool.access" in the tool's folder, one line per code
// in the order they are compared, "<level> <Argon2id string>" (as crypto_pwhash_str makes it).
// Empty lines and lines starting with '#' are skipped. The codes themselves are nowhere: a
// candidate is upper-cased and checked against every stored hash.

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

struct AccessCode {
  int32_t level = 0;
  std::string hash;  // "$argon2id$v=19$m=...,t=...,p=1$salt$hash"
  uint32_t memoryKiB = 0;
  uint32_t passes = 0;
};

struct AccessCodes {
  std::vector<AccessCode> codes;  // in the order they are compared
};

// The codes of a file's text, or nothing with what is wrong (and on which line) in `problem`.
// A hash whose cost is beyond what a log-in may spend is refused here, not met at the log-in.
std::optional<AccessCodes> ParseAccessCodes(std::string_view text, std::string& problem);

// Reads and parses the file; refused as ReadOwnedFile refuses (a link, not a regular file, not
// ours or root's, writable by others), when missing, or when it does not parse.
std::optional<AccessCodes> LoadAccessCodes(const std::filesystem::path& path, std::string& problem);

// The candidate as it is compared: ASCII letters upper-cased, nothing trimmed.
std::string CandidateForm(std::string_view candidate);

// The level of the first code the candidate (upper-cased here) is, else 0. Every code is checked,
// whichever matches, so the time taken does not tell which line matched. An empty candidate is
// no code and matches none.
int32_t MatchAccessCode(const AccessCodes& codes, std::string_view candidate);

}  // namespace brisko
