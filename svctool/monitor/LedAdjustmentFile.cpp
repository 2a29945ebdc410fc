/*
 * Turns the sensor gains, offsets and LED levels of a CSetting into name and value lines and back,
 * all driven by one table, kFields. Writing walks the table through FormatLedAdjustment and hands
 * the text to platform::ReplaceFile. Reading loads a bounded amount of text from a regular file,
 * then ParseLedAdjustment looks up each name, checks its value and stores only after the whole
 * text has passed. The setting is reached through accessor pointers, so neither direction knows
 * where a field lives.
 */
#include "svctool/monitor/LedAdjustmentFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/profile/FileUpdate.h"
#include "svctool/monitor/SettingFields.h"

namespace brisko {

namespace {

// Eighteen pairs of about thirty characters: anything far larger is not this file.
constexpr size_t kMaxFileBytes = 64 * 1024;

using fields::Back;
using fields::Front;
using fields::Gain;
using fields::Offset;

// Each row fills one of the two accessors and leaves the other null; that choice decides the
// field's width and its limit. Row order is the order of writing only, since reading finds rows by
// name. The names are the file format: after renaming one, files written before are still read,
// but that pair is skipped.
constexpr LedFileField kFields[] = {
    {"Gain Front and Red", &Gain<&tagADJGROUP::FrontAndFBRed>, nullptr},
    {"Offset Front and Red", &Offset<&tagADJGROUP::FrontAndFBRed>, nullptr},
    {"Gain Back and Blue", &Gain<&tagADJGROUP::BackAndFBBlueGrayEven>, nullptr},
    {"Offset Back and Blue", &Offset<&tagADJGROUP::BackAndFBBlueGrayEven>, nullptr},
    {"Gain Green", &Gain<&tagADJGROUP::FBGreenGrayOdd>, nullptr},
    {"Offset Green", &Offset<&tagADJGROUP::FBGreenGrayOdd>, nullptr},
    {"LED Front Red", nullptr, &Front<&tagLEDRECORD::Red>},
    {"LED Front Green", nullptr, &Front<&tagLEDRECORD::Green>},
    {"LED Front Blue", nullptr, &Front<&tagLEDRECORD::Blue>},
    {"LED Back Red", nullptr, &Back<&tagLEDRECORD::Red>},
    {"LED Back Green", nullptr, &Back<&tagLEDRECORD::Green>},
    {"LED Back Blue", nullptr, &Back<&tagLEDRECORD::Blue>},
    {"LED Front Opposite Red", nullptr, &Front<&tagLEDRECORD::OppositeRed>},
    {"LED Front Opposite Green", nullptr, &Front<&tagLEDRECORD::OppositeGreen>},
    {"LED Front Opposite Blue", nullptr, &Front<&tagLEDRECORD::OppositeBlue>},
    {"LED Back Opposite Red", nullptr, &Back<&tagLEDRECORD::OppositeRed>},
    {"LED Back Opposite Green", nullptr, &Back<&tagLEDRECORD::OppositeGreen>},
    {"LED Back Opposite Blue", nullptr, &Back<&tagLEDRECORD::OppositeBlue>},
};

const LedFileField* FindField(std::string_view name) {
  for (const LedFileField& field : kFields) {
    // The match is exact, so a different case or a trailing blank makes the name unknown.
    if (name == field.name) return &field;
  }
  return nullptr;
}

// The decimal number at the start of a line (blanks and a sign allowed before it, anything after).
std::optional<long long> LeadingNumber(std::string_view line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return std::nullopt;
  // std::from_chars accepts a minus but not a plus, so the plus is stepped over here. "+120 x"
  // gives 120; "-5" gives -5, which the caller's range check turns down.
  if (line[at] == '+') ++at;
  long long value = 0;
  const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), value);
  // A number too large for long long also ends here as no value.
  if (error != std::errc() || end == line.data() + at) return std::nullopt;
  return value;
}

// The next line without its line end; false at the end of the text.
bool NextLine(std::string_view& text, std::string_view& line) {
  if (text.empty()) return false;
  const size_t end = text.find('\n');
  line = text.substr(0, end);
  // Text ending in a line end yields no extra empty line: "a\n" gives "a", then false.
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  // Dropping the carriage return lets names from a CRLF file match the table.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

}  // namespace

std::span<const LedFileField> LedFileFields() { return kFields; }

std::string FormatLedAdjustment(CSetting& setting) {
  std::string text;
  for (const LedFileField& field : kFields) {
    const unsigned value = field.byteField ? *field.byteField(setting) : *field.levelField(setting);
    text += field.name;
    text += '\n';
    text += std::to_string(value);
    text += '\n';
  }
  return text;
}

LedFileResult ParseLedAdjustment(std::string_view text, CSetting& setting, std::string* problem) {
  struct Pending {
    const LedFileField* field;
    long long value;
  };
  // Values wait here until the whole text is checked, which keeps a refused file from changing the
  // setting.
  std::vector<Pending> values;
  std::string_view name;
  size_t lineNumber = 0;
  while (NextLine(text, name)) {
    ++lineNumber;
    const LedFileField* field = FindField(name);
    std::string_view valueLine;
    const bool hasValue = NextLine(text, valueLine);
    ++lineNumber;
    // The value line is already consumed at this point, so an unknown name does not upset the
    // pairing of the lines after it.
    if (field == nullptr) continue;
    const std::optional<long long> value = hasValue ? LeadingNumber(valueLine) : std::nullopt;
    const long long max = field->byteField ? 255 : kLedLevelMax;
    if (!value || *value < 0 || *value > max) {
      if (problem) {
        *problem = "line " + std::to_string(lineNumber) + ": \"" + field->name + "\" needs a value from 0 to " +
                   std::to_string(max);
      }
      return LedFileResult::Refused;
    }
    values.push_back({field, *value});
  }
  // Fields missing from the text keep their values, and of a repeated name the last one wins. The
  // narrowing casts lose nothing, because the values were held to 255 or 8191 above.
  for (const Pending& p : values) {
    if (p.field->byteField) {
      *p.field->byteField(setting) = static_cast<uint8_t>(p.value);
    } else {
      *p.field->levelField(setting) = static_cast<uint16_t>(p.value);
    }
  }
  return LedFileResult::Read;
}

std::filesystem::path LedAdjustmentPath() { return platform::folders::TempDir() / kLedAdjustmentFileName; }

int WriteLedAdjustmentFile(const std::filesystem::path& path, CSetting& setting) {
  // Mode 0600 keeps the file readable and writable by its owner alone.
  return platform::ReplaceFile(path, FormatLedAdjustment(setting), false, 0600);
}

LedFileResult ReadLedAdjustmentFile(const std::filesystem::path& path, CSetting& setting, std::string* problem) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, which then
  // ends as Refused, not Missing.
  const int fd = platform::OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return LedFileResult::Missing;
    if (problem) *problem = path.string() + " is not a plain file";
    return LedFileResult::Refused;
  }
  std::string text;
  char chunk[4096];
  bool failed = false;
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    text.append(chunk, static_cast<size_t>(n));
    // Checked after each chunk, so at most one chunk beyond the limit is held in memory; a file of
    // exactly 65536 bytes still passes.
    if (text.size() > kMaxFileBytes) {
      failed = true;
      break;
    }
  }
  close(fd);
  if (failed) {
    if (problem) *problem = "cannot read " + path.string();
    return LedFileResult::Refused;
  }
  return ParseLedAdjustment(text, setting, problem);
}

}  // namespace brisko
