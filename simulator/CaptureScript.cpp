/*
 * Parses a text of canned sensor levels and plays it back as the raw lines of calibration scans.
 * EncodeCaptureScript reads and checks the file on the sending side, SetCaptureScript parses the
 * same text again on the receiving side and hands it to the device. There m_CaptureScript and
 * m_CaptureNext hold the script and the position in it, set together under the device's lock;
 * RenderCannedCapture moves the position on by one per capture, and CannedLevels stretches the
 * given levels to the line's width.
 */
#include "simulator/CaptureScript.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <span>

#include "simulator/Device.h"
#include "simulator/scan/RawLines.h"

namespace m470sim {

namespace {

constexpr uint16_t kLevelMax = 4095;
// Far more than any adjustment needs; a bigger file is not a script.
constexpr size_t kScriptBytesMax = 1u << 20;
constexpr size_t kCapturesMax = 4096;
constexpr std::array<std::string_view, 3> kPlaneNames{"red", "green", "blue"};

// The words are views into the line, so they live only as long as the script text does.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::optional<uint16_t> Level(std::string_view word) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word has to be digits: "4095" passes, while "4096", "12x" and "-1" do not.
  if (ec != std::errc() || end != word.data() + word.size() || value > kLevelMax) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<CaptureScript> ParseCaptureScript(std::string_view text, std::string* problem) {
  CaptureScript script;
  size_t number = 0;
  const auto fail = [&](const std::string& why) -> std::optional<CaptureScript> {
    if (problem) *problem = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  if (text.size() > kScriptBytesMax) return fail("the script is longer than 1 MiB");
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline; the text is then used up whole, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    if (words[0] == "capture") {
      if (words.size() != 1) return fail("\"capture\" stands alone");
      if (script.captures.size() == kCapturesMax) return fail("more than 4096 captures");
      script.captures.emplace_back();
      continue;
    }
    if (words[0] != "front" && words[0] != "back") return fail("\"capture\", \"front\" or \"back\" expected");
    if (script.captures.empty()) return fail("levels before the first \"capture\"");
    const uint32_t side = words[0] == "front" ? 0 : 1;
    size_t next = 1;
    // -1 stands for no colour given, which sets all three planes.
    int plane = -1;
    if (next < words.size()) {
      const auto named = std::find(kPlaneNames.begin(), kPlaneNames.end(), words[next]);
      if (named != kPlaneNames.end()) plane = static_cast<int>(named - kPlaneNames.begin()), ++next;
    }
    if (next == words.size()) return fail("no levels");
    std::vector<uint16_t> levels;
    for (; next < words.size(); ++next) {
      const std::optional<uint16_t> level = Level(words[next]);
      if (!level) return fail("\"" + std::string(words[next]) + "\" is not a level of 0..4095");
      levels.push_back(*level);
    }
    auto& planes = script.captures.back().levels[side];
    for (int p = 0; p < 3; ++p) {
      // A later line replaces the planes it names: "front 100" and then "front red 200" leaves red
      // 200, green and blue 100; in the other order red ends at 100 too.
      if (plane < 0 || plane == p) planes[static_cast<size_t>(p)] = levels;
    }
  }
  if (script.captures.empty()) return fail("the script has no capture");
  return script;
}

void CannedLevels(const CannedCapture& capture, uint32_t side, uint32_t plane, uint32_t px, uint16_t* out) {
  // Out-of-range indexes fall back to the back side and the blue plane.
  const std::vector<uint16_t>& given = capture.levels[std::min<uint32_t>(side, 1)][std::min<uint32_t>(plane, 2)];
  // Levels 10 20 over four columns give 10 20 20 20.
  for (uint32_t x = 0; x < px; ++x) out[x] = given.empty() ? 0 : given[std::min<size_t>(x, given.size() - 1)];
}

bool EncodeCaptureScript(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value || value->empty()) return false;
  std::ifstream in{std::string(*value), std::ios::binary};
  if (!in) return false;
  // Read as it comes, up to one byte past the limit: a short script does not pay for the longest.
  std::string text;
  std::array<char, 16 * 1024> piece;
  while (text.size() <= kScriptBytesMax) {
    // The extra byte lets an oversized file exceed the limit, so the parser refuses it instead of
    // accepting a cut text.
    const size_t want = std::min(piece.size(), kScriptBytesMax + 1 - text.size());
    in.read(piece.data(), static_cast<std::streamsize>(want));
    const size_t got = static_cast<size_t>(in.gcount());
    text.append(piece.data(), got);
    if (got < want) break;
  }
  if (!ParseCaptureScript(text)) return false;
  // A text field holds 255 bytes; a script is longer.
  payload.Bytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return true;
}

bool SetCaptureScript(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const std::span<const uint8_t> bytes = r.Bytes(kScriptBytesMax);
  if (!r.Done()) return false;
  const std::string text(bytes.begin(), bytes.end());
  std::string problem;
  std::optional<CaptureScript> script = ParseCaptureScript(text, &problem);
  // A script that does not parse is still an answered request: 0 and the reason. False is kept for
  // a payload with the wrong shape.
  if (!script) {
    reply.U8(0).Text(problem);
    return true;
  }
  t.device.SetCaptureScript(std::move(*script));
  reply.U8(1);
  return true;
}

// ---- the device's side ----

void Device::SetCaptureScript(CaptureScript script) {
  std::lock_guard g(m_Lock);
  m_CaptureScript = std::move(script);
  m_CaptureNext = 0;
}

uint32_t Device::CannedCapturesTaken() {
  std::lock_guard g(m_Lock);
  return static_cast<uint32_t>(m_CaptureNext);
}

bool Device::RenderCannedCapture(const scan::RawGeometry& g) {
  if (!m_CaptureScript) return false;
  const std::vector<CannedCapture>& captures = m_CaptureScript->captures;
  // A parsed script has at least one capture, so size() - 1 cannot wrap.
  const CannedCapture& capture = captures[std::min(m_CaptureNext, captures.size() - 1)];
  // Counts on past the last capture, so CannedCapturesTaken includes the repeats.
  ++m_CaptureNext;
  scan::RawScratch scratch;
  std::vector<uint16_t> levels[2];
  // Drops the low 4 of 12 bits: 4095 becomes 255.
  const uint32_t narrow = g.bits == 8 ? 4 : 0;
  for (uint32_t side = 0; side < 2; ++side) {
    levels[side].resize(size_t{g.planes} * g.px);
    for (uint32_t p = 0; p < g.planes; ++p) {
      // Planes lie one after another, px levels each.
      uint16_t* out = levels[side].data() + size_t{p} * g.px;
      CannedLevels(capture, side, p, g.px, out);
      for (uint32_t x = 0; x < g.px; ++x) out[x] = static_cast<uint16_t>(out[x] >> narrow);
    }
  }
  // Every line is the same.
  scan::RepeatedLevelsToLines(g, levels[0].data(), levels[1].data(), m_CalibrationLines, scratch);
  return true;
}

}  // namespace m470sim
