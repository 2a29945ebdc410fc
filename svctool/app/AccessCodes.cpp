/*
 * Turns the access file's text into codes with their levels, finds the level of a typed candidate,
 * and builds the text with one level's code replaced. Loading goes from the file to its text to
 * single lines; the rewriting uses the same line parser, so a line means the same in both. Hashing
 * a new code and matching a candidate both go through CandidateForm: if one of them skipped it,
 * stored codes would stop matching.
 */
#include "svctool/app/AccessCodes.h"

#include <sodium.h>

#include <charconv>
#include <stdexcept>

#include "platform/text/Lines.h"
#include "svctool/app/AccessLevel.h"
#include "platform/files/OwnedFile.h"

namespace brisko {

using platform::files::OwnedFileText;
using platform::files::ReadOwnedFile;

namespace {

// What a log-in may spend on one code: six checks within a few seconds and a gigabyte at most.
constexpr uint32_t kMaxMemoryKiB = 1u << 20;
constexpr uint32_t kMaxPasses = 16;

// Takes the prefix and the decimal number after it off the front of `text`: "$m=65536,t=2" with
// prefix "$m=" gives 65536 and leaves ",t=2". A sign, a blank or a number beyond 32 bits fails. A
// failure may leave `text` without the prefix, so the caller has to give up.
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
  // The result is kept for the whole run, a failed one too, so every later call throws again.
  // sodium_init returns 1 when it ran before, which is no failure.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("the password-hashing library cannot start");
}

}  // namespace

AccessLine ParseAccessLine(std::string_view line) {
  Initialise();
  AccessLine result;
  if (line.empty() || line.front() == '#') return result;
  const auto bad = [&](const char* why) {
    result.problem = why;
    return result;
  };
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return bad("not a level and a hash");
  AccessCode code;
  const std::string_view levelText = line.substr(0, blank);
  const auto [levelEnd, ec] = std::from_chars(levelText.data(), levelText.data() + levelText.size(), code.level);
  // The number has to fill the whole text before the blank: "3x" stops at the x and is refused. A
  // line that starts with a blank has an empty level text and fails too.
  if (ec != std::errc() || levelEnd != levelText.data() + levelText.size() || !IsUserLevel(code.level)) {
    return bad("not a level (1, 3, 4 or 5)");
  }
  const std::string_view hash = line.substr(blank + 1);
  // STRBYTES counts the terminating zero, hence >=. The explicit length 3 keeps the zero byte in
  // the search set; a zero inside the hash would cut short what the library reads through c_str().
  if (hash.size() >= crypto_pwhash_STRBYTES ||
      hash.find_first_of(std::string_view(" \t\0", 3)) != std::string_view::npos || !ReadCost(hash, code)) {
    return bad("not an Argon2id string");
  }
  if (code.memoryKiB > kMaxMemoryKiB || code.passes > kMaxPasses) return bad("the hash costs too much to check");
  code.hash = std::string(hash);
  // Checks the whole string the way the verification will read it.
  if (crypto_pwhash_str_needs_rehash(code.hash.c_str(), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) < 0) {
    return bad("not an Argon2id string");
  }
  result.code = std::move(code);
  return result;
}

std::optional<AccessCodes> ParseAccessCodes(std::string_view text, std::string& problem, bool noneAllowed) {
  AccessCodes result;
  size_t lineNumber = 0;
  while (!text.empty()) {
    AccessLine line = ParseAccessLine(platform::text::TakeLine(text));
    ++lineNumber;
    const char* why = line.problem;
    // Checked before the code is added: the 64th is still taken, the 65th refused. Comment and
    // empty lines do not count.
    if (line.code && result.codes.size() == kAccessCodesMax) why = "too many codes";
    if (why != nullptr) {
      problem = "line " + std::to_string(lineNumber) + ": " + why;
      return std::nullopt;
    }
    if (line.code) result.codes.push_back(std::move(*line.code));
  }
  if (result.codes.empty() && !noneAllowed) {
    problem = "it holds no code; the administrator sets one with BriskoTool --set-code LEVEL";
    return std::nullopt;
  }
  return result;
}

std::optional<AccessCodes> LoadAccessCodes(const std::filesystem::path& path, std::string& problem) {
  const OwnedFileText file = ReadOwnedFile(path, kAccessFileMaxBytes);
  if (!file.text) {
    problem = file.missing ? "it is missing; the administrator makes it with BriskoTool --set-code administrator"
                           : file.problem;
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
    // Two lines may hold the same code: the earlier one decides, since the level is set only once.
    if (equal && level == kLevelNone) level = code.level;
  }
  sodium_memzero(form.data(), form.size());
  return level;
}

std::string NewAccessCodeProblem(std::string_view code) {
  if (code.empty()) return "it is empty";
  if (code.size() > kCandidateMax) {
    return "it is longer than " + std::to_string(kCandidateMax) + " bytes, which the log-in reads at most";
  }
  size_t characters = 0;
  for (const char c : code) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
    // A character of UTF-8 is counted once, at its first byte.
    if ((byte & 0xC0) != 0x80) ++characters;
  }
  if (code.front() == ' ' || code.back() == ' ') {
    return "it begins or ends with a blank, and the log-in does not trim blanks";
  }
  if (characters < kAccessCodeMinChars) {
    return "it has fewer than " + std::to_string(kAccessCodeMinChars) + " characters";
  }
  return {};
}

std::string AccessCodeRule() {
  return "An access code has at least " + std::to_string(kAccessCodeMinChars) + " characters and at most " +
         std::to_string(kCandidateMax) +
         " bytes, no control character and no blank at either end; letters count in upper case.";
}

std::optional<std::string> HashAccessCode(std::string_view code) {
  Initialise();
  std::string form = CandidateForm(code);
  char hash[crypto_pwhash_STRBYTES];
  // The library puts a fresh random salt into each string, so the same code hashed twice gives
  // different text; only a verification can compare them.
  const bool made = crypto_pwhash_str(hash, form.data(), form.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                      crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0;
  sodium_memzero(form.data(), form.size());
  if (!made) return std::nullopt;
  return std::string(hash);
}

// With letters for the hashes, "1 A\n3 B\n1 C\n" with level 1 and hash H becomes "1 H\n3 B\n".
std::optional<std::string> WithAccessCode(std::string_view text, int32_t level, std::string_view hash,
                                          std::string& problem) {
  const std::string newLine = std::to_string(level) + " " + std::string(hash);
  std::string result;
  bool placed = false;
  size_t lineNumber = 0;
  while (!text.empty()) {
    // The line with its end, which is kept as it was.
    const size_t end = text.find('\n');
    const std::string_view whole = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(whole.size());
    std::string_view rest = whole;
    const std::string_view content = platform::text::TakeLine(rest);
    // TakeLine works on the copy `rest`, so `whole` still has the line end; what follows the
    // content in it is the end to reuse.
    const std::string_view lineEnd = whole.substr(content.size());
    ++lineNumber;
    const AccessLine line = ParseAccessLine(content);
    if (line.problem != nullptr) {
      problem = "line " + std::to_string(lineNumber) + ": " + line.problem;
      return std::nullopt;
    }
    if (!line.code || line.code->level != level) {
      result += whole;
    } else if (!placed) {
      result += newLine;
      result += lineEnd.empty() ? std::string_view("\n") : lineEnd;
      placed = true;
    }
  }
  if (!placed) {
    // An unfinished last line is closed first, or the new code would be glued to it.
    if (!result.empty() && result.back() != '\n') result += '\n';
    result += newLine + "\n";
  }
  if (result.size() > kAccessFileMaxBytes) {
    problem = "with the new code it would be larger than " + std::to_string(kAccessFileMaxBytes) + " bytes";
    return std::nullopt;
  }
  // Parsing the result catches a level or hash that the loader would refuse, and a 65th code.
  if (!ParseAccessCodes(result, problem)) return std::nullopt;
  return result;
}

}  // namespace brisko
