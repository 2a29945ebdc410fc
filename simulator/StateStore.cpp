/*
 * Keeps a device's persistent state as a text file of key=value lines. Load reads the file up to a
 * size limit and passes it to Parse, which hands over a state only if the whole text is
 * acceptable; otherwise Load falls back to Factory. Save writes what Format produces. Format and
 * Parse must change together, since each must understand the other's keys and value layouts.
 */
#include "simulator/StateStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <span>
#include <sstream>
#include <string_view>

#include "platform/folders/Folders.h"
#include "platform/profile/FileUpdate.h"

namespace m470sim {

namespace {

constexpr std::string_view kHeader = "# M-470 simulator state";
// Parse compares the key and the value with literals of its own, so a new format number has to be
// changed there as well.
constexpr std::string_view kFormatLine = "format=1";
constexpr size_t kMaxStateFile = 64 * 1024;
constexpr const char* kBankKeys[] = {"bank0", "bank1"};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The size of out fixes the length: 2 bytes take exactly 4 digits. A bad digit leaves the bytes
// before it already written, so callers must discard out on failure.
bool ParseHex(std::string_view hex, std::span<uint8_t> out) {
  if (hex.size() != out.size() * 2) return false;
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = HexDigit(hex[2 * i]);
    const int lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // "3F" gives 3 << 4 | 15 = 63.
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

// A registration pair: two values of four hexadecimal digits apart by a comma (a file without
// them is one from before they were kept: both 0).
constexpr std::string_view kRegistrationKey = "registration";
constexpr std::string_view kImprinterRegistrationKey = "imprinterRegistration";
// A block of the scan set-up: "setup." and its name, then its bytes in hexadecimal.
constexpr std::string_view kScanSetupPrefix = "setup.";
// Applies to the paper blocks as well: at most 512 hexadecimal digits in a value.
constexpr size_t kScanSetupBlockMax = 256;
constexpr std::string_view kPaperPathPrefix = "paper.";

void FormatHex(std::string& text, std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
}

void FormatPair(std::string& text, std::string_view key, const std::array<uint16_t, 2>& pair) {
  // The longest key, imprinterRegistration, needs 21 characters, then 1 for '=', 9 for the values,
  // 1 for the newline and 1 for the NUL: 33 in all. A key too long for the buffer would be cut
  // short, losing its newline.
  char line[48];
  std::snprintf(line, sizeof line, "%.*s=%04X,%04X\n", static_cast<int>(key.size()), key.data(), pair[0], pair[1]);
  text += line;
}

bool ParsePair(std::string_view value, std::array<uint16_t, 2>& pair) {
  if (value.size() != 9 || value[4] != ',') return false;
  for (size_t half = 0; half < 2; ++half) {
    uint16_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
      // The halves start at 0 and 5, which steps over the comma at 4: "04B0,0001" gives 1200 and
      // 1.
      const int d = HexDigit(value[half * 5 + i]);
      if (d < 0) return false;
      v = static_cast<uint16_t>(v << 4 | d);
    }
    pair[half] = v;
  }
  return true;
}

}  // namespace

// A field added to the state must be added here too, or two states that differ only in it compare
// equal.
bool PersistentState::operator==(const PersistentState& other) const {
  return banks[0].Bytes() == other.banks[0].Bytes() && banks[1].Bytes() == other.banks[1].Bytes() &&
         registration == other.registration && imprinterRegistration == other.imprinterRegistration &&
         scanSetup == other.scanSetup && paperPath == other.paperPath;
}

std::filesystem::path StateStore::DefaultPath() {
  return platform::folders::Sysroot() / "simulator" / "M-470.state";
}

PersistentState StateStore::Factory() {
  using wire::ServiceField;
  PersistentState s;
  s.banks[0].Set(ServiceField::FrontBackOffset, 1200);  // micrometres between the reading lines
  s.banks[0].SetSerialNumber("M470SIM000000001");
  s.banks[1].Set(ServiceField::SleepTime, wire::ServiceDataPage::kSleepModeOn);
  s.banks[1].Set(ServiceField::MaxDocumentLength, wire::ServiceDataPage::kNormalDocumentLength);
  return s;
}

std::string StateStore::Format(const PersistentState& state) {
  std::string text;
  // Starts with '#', so Parse skips it as a comment.
  text += kHeader;
  text += '\n';
  text += kFormatLine;
  text += '\n';
  for (size_t bank = 0; bank < state.banks.size(); ++bank) {
    text += kBankKeys[bank];
    text += '=';
    FormatHex(text, state.banks[bank].Bytes());
    text += '\n';
  }
  FormatPair(text, kRegistrationKey, state.registration);
  FormatPair(text, kImprinterRegistrationKey, state.imprinterRegistration);
  for (const auto& [name, bytes] : state.scanSetup) {
    // The name is written as it stands and Parse splits at the first '=', so a name survives the
    // round trip only without '=' or a newline.
    text.append(kScanSetupPrefix).append(name) += '=';
    FormatHex(text, bytes);
    text += '\n';
  }
  for (const auto& [name, bytes] : state.paperPath) {
    text.append(kPaperPathPrefix).append(name) += '=';
    FormatHex(text, bytes);
    text += '\n';
  }
  return text;
}

bool StateStore::Parse(const std::string& text, PersistentState* out) {
  // Filled in place of *out, so a refused text leaves the caller's state unchanged.
  PersistentState state;
  bool format = false;
  bool seen[2] = {false, false};
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Accepts files saved with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    // Both views point into line and die with the next getline; whatever is kept must be copied.
    const std::string_view key(line.data(), eq);
    const std::string_view value(line.data() + eq + 1, line.size() - eq - 1);
    if (key == "format") {
      if (value != "1") return false;
      format = true;
      continue;
    }
    for (size_t bank = 0; bank < 2; ++bank) {
      if (key != kBankKeys[bank]) continue;
      // A repeated bank is refused, as is one whose digits do not fill the page exactly.
      if (seen[bank] || !ParseHex(value, state.banks[bank].Bytes())) return false;
      seen[bank] = true;
    }
    if (key == kRegistrationKey || key == kImprinterRegistrationKey) {
      // Unlike a bank, a repeated pair is accepted and the last one counts.
      if (!ParsePair(value, key == kRegistrationKey ? state.registration : state.imprinterRegistration)) return false;
      continue;
    }
    // Both kinds of block follow the same rules and differ only in prefix and destination map.
    for (auto [prefix, blocks] : {std::pair{kScanSetupPrefix, &state.scanSetup}, std::pair{kPaperPathPrefix, &state.paperPath}}) {
      if (!key.starts_with(prefix)) continue;
      const std::string name(key.substr(prefix.size()));
      // An odd digit rounds down here and is then refused by ParseHex: 5 digits make 2 bytes,
      // which need 4. An empty value is a valid block of no bytes.
      std::vector<uint8_t> bytes(value.size() / 2);
      if (name.empty() || bytes.size() > kScanSetupBlockMax || blocks->contains(name) || !ParseHex(value, bytes)) {
        return false;
      }
      blocks->emplace(name, std::move(bytes));
    }
    // Other keys belong to later versions of the model: kept out, not refused.
  }
  // The format line and both banks are required; pairs and blocks may be absent and keep their
  // defaults.
  if (!format || !seen[0] || !seen[1]) return false;
  *out = state;
  return true;
}

PersistentState StateStore::Load(std::string* problem) const {
  std::string text;
  std::string why;
  // Read without ever blocking: a FIFO or a device at the place cannot hold the simulator up.
  switch (platform::ReadWholeFile(m_File, text, kMaxStateFile)) {
    case platform::ReadResult::Missing:
      // No file yet is a normal start, so problem is left untouched.
      return Factory();
    case platform::ReadResult::Failed: {
      std::error_code ec;
      const auto status = std::filesystem::status(m_File, ec);
      // This second look at the file only chooses the wording of the message; the outcome is the
      // factory state either way.
      if (!ec && !std::filesystem::is_regular_file(status)) {
        why = m_File.string() + " is not a regular file";
      } else if (!ec && std::filesystem::file_size(m_File, ec) > kMaxStateFile) {
        why = m_File.string() + " is not a state file";
      } else {
        why = "cannot read " + m_File.string();
      }
      break;
    }
    case platform::ReadResult::Ok: {
      PersistentState state;
      if (Parse(text, &state)) return state;
      why = m_File.string() + " is not a state file";
      break;
    }
  }
  // Set only when a file was there but could not be used, which lets the caller tell that from a
  // first start.
  if (problem) *problem = why;
  return Factory();
}

int StateStore::Save(const PersistentState& state) const {
  try {
    // The device's own folder: nobody else's business, whatever the umask.
    platform::folders::EnsureDir(m_File.parent_path(), 0700);
  } catch (const std::filesystem::filesystem_error& e) {
    // An exception carrying code 0 becomes EIO, so a caught failure is not returned as 0.
    return e.code().value() ? e.code().value() : EIO;
  }
  return platform::ReplaceFile(m_File, Format(state));
}

}  // namespace m470sim
