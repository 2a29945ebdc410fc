#include "svctool/app/AccessCodes.h"

#include <sodium.h>

#include <charconv>
#include <stdexcept>

#include "platform/text/Lines.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/OwnedFile.h"

namespace brisko {

namespace {

// What a log-in may spend on one code: six checks within a few seconds and a gigabyte at most.
constexpr uint32_t kMaxMemoryKiB = 1u << 20;
constexpr uint32_t kMaxPasses = 16;

bool ReadNumber(std::string_view& text, std::string_view prefix, uint32_t& value) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

// The cost fields of "$argon2id$v=19$m=M,t=T,p=1$..."; false when the string is not of that form.
bool ReadCost(std::string_view hash, AccessCode& code) {
  std::string_view rest = hash;
  uint32_t version = 0, lanes = 0;
  if (!ReadNumber(rest, "$argon2id$v=", version) || version != 19) return false;
  if (!ReadNumber(rest, "$m=", code.memoryKiB) || !ReadNumber(rest, ",t=", code.passes)) return false;
  if (!ReadNumber(rest, ",p=", lanes) || lanes != 1) return false;
  return rest.size() > 1 && rest[0] == '$';
}

void Initialise() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("the password-hashing library cannot start");
}

}  // namespace

std::optional<AccessCodes> ParseAccessCodes(std::string_view text, std::string& problem) {
  Initialise();
  AccessCodes result;
  size_t lineNumber = 0;
  while (!text.empty()) {
    const std::string_view line = platform::text::TakeLine(text);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    const auto bad = [&](const char* why) {
      problem = "line " + std::to_string(lineNumber) + ": " + why;
      return std::nullopt;
    };
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return bad("not a level and a hash");
    AccessCode code;
    const std::string_view levelText = line.substr(0, blank);
    const auto [levelEnd, ec] = std::from_chars(levelText.data(), levelText.data() + levelText.size(), code.level);
    if (ec != std::errc() || levelEnd != levelText.data() + levelText.size() || !IsUserLevel(code.level)) {
      return bad("not a level (1, 3, 4 or 5)");
    }
    const std::string_view hash = line.substr(blank + 1);
    if (hash.size() >= crypto_pwhash_STRBYTES || hash.find_first_of(std::string_view(" \t\0", 3)) != std::string_view::npos ||
        !ReadCost(hash, code)) {
      return bad("not an Argon2id string");
    }
    if (code.memoryKiB > kMaxMemoryKiB || code.passes > kMaxPasses) return bad("the hash costs too much to check");
    code.hash = std::string(hash);
    // Checks the whole string the way the verification will read it.
    if (crypto_pwhash_str_needs_rehash(code.hash.c_str(), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) < 0) {
      return bad("not an Argon2id string");
    }
    if (result.codes.size() == kAccessCodesMax) return bad("too many codes");
    result.codes.push_back(std::move(code));
  }
  if (result.codes.empty()) {
    problem = "it holds no code";
    return std::nullopt;
  }
  return result;
}

std::optional<AccessCodes> LoadAccessCodes(const std::filesystem::path& path, std::string& problem) {
  const OwnedFileText file = ReadOwnedFile(path, kAccessFileMaxBytes);
  if (!file.text) {
    problem = file.missing ? "it is missing" : file.problem;
    return std::nullopt;
  }
  return ParseAccessCodes(*file.text, problem);
}

std::string CandidateForm(std::string_view candidate) {
  std::string form(candidate);
  for (char& c : form) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return form;
}

int32_t MatchAccessCode(const AccessCodes& codes, std::string_view candidate) {
  if (candidate.empty()) return kLevelNone;
  Initialise();
  std::string form = CandidateForm(candidate);
  int32_t level = kLevelNone;
  for (const AccessCode& code : codes.codes) {
    const bool equal = crypto_pwhash_str_verify(code.hash.c_str(), form.data(), form.size()) == 0;
    if (equal && level == kLevelNone) level = code.level;
  }
  sodium_memzero(form.data(), form.size());
  return level;
}

}  // namespace brisko
