/*
 * Turns a tray description such as "text,paper=a5,skew=4" into the sheets of a load, each with its
 * place, seeds and optional back. ParseTraySheets reads the document from the first field and
 * options from the others, checks options that depend on each other once all are known, and then
 * builds the sheets one after another. A failure anywhere yields a message and no sheets at all.
 * Angles, shifts and unspecified hole sizes are drawn by hashing firstSeed, and each sheet takes
 * up two seeds, one for each face.
 */
#include "simulator/scan/TraySheets.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "simulator/pages/SheetMarks.h"

namespace m470sim::scan {

namespace {

struct KindName {
  std::string_view name;
  pages::DocumentKind kind;
  uint32_t specks = 0;  // 0: the document's own
};
// Names must match exactly, case included. "speckled" is the blank document again, told apart only
// by its speck count.
constexpr KindName kKinds[] = {
    {.name = "text", .kind = pages::DocumentKind::Text},
    {.name = "colour", .kind = pages::DocumentKind::ColorPatches},
    {.name = "color", .kind = pages::DocumentKind::ColorPatches},
    {.name = "thin-lines", .kind = pages::DocumentKind::ThinLines},
    {.name = "halftone", .kind = pages::DocumentKind::Halftone},
    {.name = "blank", .kind = pages::DocumentKind::Blank},
    {.name = "speckled", .kind = pages::DocumentKind::Blank, .specks = 60},
    {.name = "punch-holes", .kind = pages::DocumentKind::PunchHoles},
    {.name = "show-through", .kind = pages::DocumentKind::ShowThrough},
    {.name = "custom-colour", .kind = pages::DocumentKind::CustomColor},
    {.name = "letter", .kind = pages::DocumentKind::Letter},
    {.name = "near-blank", .kind = pages::DocumentKind::NearBlank},
    {.name = "cover", .kind = pages::DocumentKind::Cover},
    {.name = "article", .kind = pages::DocumentKind::Article},
    {.name = "regist-chart", .kind = pages::DocumentKind::RegistChart},
};

struct PaperName {
  std::string_view name;
  double widthMm, lengthMm;
};
constexpr PaperName kPapers[] = {
    {.name = "a4", .widthMm = 210.0, .lengthMm = 297.0},
    {.name = "a5", .widthMm = 148.0, .lengthMm = 210.0},
    {.name = "a6", .widthMm = 105.0, .lengthMm = 148.0},
    {.name = "letter", .widthMm = 215.9, .lengthMm = 279.4},
    {.name = "legal", .widthMm = 215.9, .lengthMm = 355.6},
    {.name = "receipt", .widthMm = 80.0, .lengthMm = 200.0},
    {.name = "card", .widthMm = 85.0, .lengthMm = 54.0},
};

// These limits apply to sizes typed as WIDTHxLENGTH; the named papers are taken as they stand.
constexpr double kMinPaperMm = 50.0;
constexpr double kMaxPaperWidthMm = kFeederWidthMm;
constexpr double kMaxPaperLengthMm = 900.0;

template <class T>
std::optional<T> Number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be the number: "5mm", " 5" and "+5" fail, and so does "-5" for an
  // unsigned type. For double, from_chars accepts "nan" and "inf", so callers must check the
  // range.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<pages::Document> ParseDocument(std::string_view text) {
  pages::Document document;
  // A lone "@" has no path, so it drops to the name search and ends as unknown. The picture itself
  // is not opened here.
  if (text.size() > 1 && text[0] == '@') {
    document.kind = pages::DocumentKind::Picture;
    document.picture = std::string(text.substr(1));
    return document;
  }
  for (const KindName& k : kKinds) {
    if (k.name == text) {
      document.kind = k.kind;
      if (k.specks != 0) document.specks = k.specks;
      return document;
    }
  }
  return std::nullopt;
}

bool ParsePaper(std::string_view text, double& width, double& length) {
  for (const PaperName& p : kPapers) {
    if (p.name == text) {
      width = p.widthMm;
      length = p.lengthMm;
      return true;
    }
  }
  // "100x150" is 100 wide and 150 long. The outputs are written only on success.
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  const auto w = Number<double>(text.substr(0, x));
  const auto l = Number<double>(text.substr(x + 1));
  // Written as "not within" because every comparison with NaN is false; testing for "outside"
  // would let it pass.
  if (!w || !l || !(*w >= kMinPaperMm && *w <= kMaxPaperWidthMm) || !(*l >= kMinPaperMm && *l <= kMaxPaperLengthMm)) {
    return false;
  }
  width = *w;
  length = *l;
  return true;
}

// The result has at least one part, since empty text gives one empty part, so callers may use
// element 0 unchecked. "a,,b" keeps its empty middle. The parts are views into text, which must
// outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator = ',') {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t comma = text.find(separator);
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// Where a sheet lies in the device's frame: centred across the feeder and then moved by shiftMm (to
// the right when positive), its leading point on the reading line (y = 0), where a window's top
// of 0 starts.
pages::PageSpec Placed(pages::PageSpec spec, double shiftMm) {
  // A shift that uses up all the room can come out a hair below zero through rounding; the clamp
  // keeps it on the feeder.
  spec.offsetXmm = std::max(0.0, (kFeederWidthMm - spec.paperWidthMm) / 2 + shiftMm);
  // A skewed sheet's first corner meets the line an upright sheet's edge meets; no corner lies
  // above it.
  const double a = std::fabs(spec.angleDegrees) * M_PI / 180.0;
  // How far the highest corner rises above an upright sheet's edge when the sheet turns about its
  // centre. For 210 x 297 mm at 4 degrees: 105 x 0.0698 - 148.5 x 0.0024, about 7 mm.
  const double rise = spec.paperWidthMm / 2 * std::sin(a) + spec.paperLengthMm / 2 * (std::cos(a) - 1);
  // On a long narrow sheet the rise can be negative, once tan(a / 2) exceeds width over length;
  // such a sheet is left at 0.
  spec.offsetYmm = std::max(0.0, rise);
  return spec;
}

struct Paper {
  double widthMm, lengthMm;
};

// A value or a range of them: V or A..B, within +-limit, A not above B.
struct Range {
  double low = 0, high = 0;
};

// "4" gives 4 to 4 and "-2..3" gives -2 to 3, while "3..1" is refused. The negated limits also
// turn away NaN.
std::optional<Range> ParseRange(std::string_view text, double limit) {
  const size_t dots = text.find("..");
  const auto low = Number<double>(text.substr(0, dots));
  const auto high = dots == std::string_view::npos ? low : Number<double>(text.substr(dots + 2));
  if (!low || !high || !(std::fabs(*low) <= limit) || !(std::fabs(*high) <= limit) || *low > *high) {
    return std::nullopt;
  }
  return Range{*low, *high};
}

// count values over the range: evenly spaced from one end to the other, in an order the seed
// shuffles; a single value somewhere in the range by the seed.
std::vector<double> Spread(const Range& range, uint32_t count, uint64_t seed) {
  const double span = range.high - range.low;
  // A plain value has a span of 0, so the draw does not move it. Returning here also spares the
  // division by count - 1 below.
  if (count == 1) return {range.low + span * pages::Unit(pages::Hash(seed, 1, 0))};
  std::vector<double> values(count);
  // 0..3 over four sheets gives 0, 1, 2 and 3. count must not be 0, which the check on "sheets"
  // ensures.
  for (uint32_t i = 0; i < count; ++i) values[i] = range.low + span * i / (count - 1);
  // A Fisher-Yates shuffle with hashed draws, so the same seed gives the same order again.
  for (uint32_t i = count - 1; i > 0; --i) std::swap(values[i], values[pages::Hash(seed, 2, i) % (i + 1)]);
  return values;
}

std::string Millimetres(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f mm", mm);
  return text;
}

// Show-through from faint to what a thin paper under heavy print shows.
constexpr uint32_t kLeastThrough = 1, kMostThrough = 60;

// Separate salts keep the draws apart although they share firstSeed. With one salt, skew and shift
// would be shuffled alike and the largest angle would land on the sheet with the largest shift.
constexpr uint64_t kSkewSalt = 0x5e3, kShiftSalt = 0x5f7, kHoleSalt = 0x401e;

// holes=N[:left|:top][:MM]; without MM each sheet's holes take a size of their own.
struct HoleRequest {
  pages::Holes holes;
  bool sized = false;
};

// The fields count by position, so a size needs an edge before it: "3:left" is valid, but a number
// straight after the count is refused.
std::optional<HoleRequest> ParseHoles(std::string_view text) {
  const std::vector<std::string_view> fields = Split(text, ':');
  HoleRequest request;
  const auto count = Number<uint32_t>(fields[0]);
  if (!count || *count < 2 || *count > pages::kMaxHoles || fields.size() > 3) return std::nullopt;
  request.holes.count = *count;
  if (fields.size() >= 2) {
    if (fields[1] == "left") {
      request.holes.edge = pages::HoleEdge::Left;
    } else if (fields[1] == "top") {
      request.holes.edge = pages::HoleEdge::Top;
    } else {
      return std::nullopt;
    }
  }
  if (fields.size() == 3) {
    const auto mm = Number<double>(fields[2]);
    if (!mm || !(*mm >= pages::kMinHoleMm && *mm <= pages::kMaxHoleMm)) return std::nullopt;
    request.holes.diameterMm = *mm;
    request.sized = true;
  }
  return request;
}

}  // namespace

std::optional<std::vector<Sheet>> ParseTraySheets(std::string_view description, uint64_t firstSeed,
                                                  std::string* problem) {
  // Callers may pass a null problem when they do not want the reason.
  auto fail = [&](std::string why) -> std::optional<std::vector<Sheet>> {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  // Only the bare word means the plate; with options after it, the text is read as a document name
  // and refused.
  if (description == "white-plate") {
    Sheet plate;
    plate.whitePlate = true;
    return std::vector<Sheet>{plate};
  }
  const std::vector<std::string_view> parts = Split(description);
  const std::optional<pages::Document> front = ParseDocument(parts[0]);
  if (!front) return fail("unknown document \"" + std::string(parts[0]) + "\"");
  std::optional<pages::Document> back;
  bool fold = false, marks = false;
  uint32_t sheets = 1, turns = 0;
  Range skew, shift;
  std::optional<HoleRequest> holes;
  uint8_t through = 0;
  std::vector<Paper> papers{Paper{210.0, 297.0}};
  // A key given twice counts with its last value.
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t eq = parts[i].find('=');
    const std::string_view key = parts[i].substr(0, eq);
    // A key without "=" gets an empty value, which the number and document parsers refuse. "fold"
    // and "marks" are the reverse: with "=" they end as unknown keys.
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : parts[i].substr(eq + 1);
    if (key == "back") {
      back = ParseDocument(value);
      if (!back) return fail("unknown document \"" + std::string(value) + "\"");
    } else if (key == "fold" && eq == std::string_view::npos) {
      fold = true;
    } else if (key == "marks" && eq == std::string_view::npos) {
      marks = true;
    } else if (key == "sheets") {
      const auto n = Number<uint32_t>(value);
      if (!n || *n == 0 || *n > kMaxSheetsPerLoad) {
        return fail("sheets must be 1 to " + std::to_string(kMaxSheetsPerLoad));
      }
      sheets = *n;
    } else if (key == "skew") {
      const auto range = ParseRange(value, kMaxSkewDegrees);
      if (!range) {
        return fail("skew must be degrees within +-" + std::to_string(int(kMaxSkewDegrees)) + ", or a range A..B of them");
      }
      skew = *range;
    } else if (key == "shift") {
      const auto range = ParseRange(value, kFeederWidthMm / 2);
      if (!range) return fail("shift must be millimetres across the feeder, or a range A..B of them");
      shift = *range;
    } else if (key == "holes") {
      const auto parsed = ParseHoles(value);
      if (!parsed) {
        return fail("holes must be 2, 3 or 4, then :left or :top, then :MM across (" + Millimetres(pages::kMinHoleMm) +
                    " to " + Millimetres(pages::kMaxHoleMm) + ")");
      }
      holes = *parsed;
    } else if (key == "through") {
      const auto levels = Number<uint32_t>(value);
      if (!levels || *levels < kLeastThrough || *levels > kMostThrough) {
        return fail("through must be " + std::to_string(kLeastThrough) + " to " + std::to_string(kMostThrough) +
                    " levels");
      }
      through = static_cast<uint8_t>(*levels);
    } else if (key == "turn") {
      const auto degrees = Number<uint32_t>(value);
      if (!degrees || *degrees % 90 != 0 || *degrees >= 360) return fail("turn must be 0, 90, 180 or 270");
      turns = *degrees / 90;
    } else if (key == "paper") {
      // Drops the A4 default, or the list of an earlier paper key.
      papers.clear();
      for (std::string_view name : Split(value, '/')) {
        Paper paper{};
        if (!ParsePaper(name, paper.widthMm, paper.lengthMm)) return fail("unknown paper \"" + std::string(name) + "\"");
        papers.push_back(paper);
      }
    } else {
      return fail("unknown key \"" + std::string(key) + "\"");
    }
  }
  // Done after the loop because turn, paper and shift may come in any order.
  for (Paper& paper : papers) {
    if (turns % 2 == 1) {
      // Turned a quarter, the paper goes in sideways: its length lies across the feeder.
      std::swap(paper.widthMm, paper.lengthMm);
      // ParsePaper checked the width as typed; after the swap the former length has to fit.
      if (paper.widthMm > kFeederWidthMm) {
        return fail("a sheet turned by " + std::to_string(turns * 90) + " is wider than the feeder");
      }
    }
    // A sheet moved across stays on the feeder.
    const double room = (kFeederWidthMm - paper.widthMm) / 2;
    // Each paper in the list is tested, so the widest one sets the limit. The small tolerance lets
    // a shift equal to the room pass despite rounding.
    if (std::max(std::fabs(shift.low), std::fabs(shift.high)) > room + 1e-9) {
      return fail("shift takes a sheet of " + Millimetres(paper.widthMm) + " past the feeder's edge (at most " +
                  Millimetres(room) + ")");
    }
  }
  // The back of a folded sheet is the other half of its front's document.
  if (fold && back) return fail("a folded sheet's back is the other half of its document: fold takes no back");
  // Angles and shifts spread over their ranges, each load in its own order.
  const std::vector<double> angles = Spread(skew, sheets, pages::Hash(firstSeed, kSkewSalt, 0));
  const std::vector<double> shifts = Spread(shift, sheets, pages::Hash(firstSeed, kShiftSalt, 0));
  std::vector<Sheet> out;
  out.reserve(sheets);
  for (uint32_t n = 0; n < sheets; ++n) {
    pages::PageSpec spec;
    spec.document = *front;
    spec.document.through = through;
    spec.quarterTurns = turns;
    // Papers take turns: a4/a5 over three sheets gives a4, a5, a4.
    spec.paperWidthMm = papers[n % papers.size()].widthMm;
    spec.paperLengthMm = papers[n % papers.size()].lengthMm;
    spec.angleDegrees = angles[n];
    // Has to follow the paper size and angle, from which the offsets are computed.
    spec = Placed(spec, shifts[n]);
    if (marks) {
      // Numbered by their place in the tray, as their seeds are.
      spec.marks = true;
      // Two seeds make one number: a load starting at seed 7 begins with sheet 4. Seeds start at
      // 1, and the cap is applied in 64 bits so that the cast cannot wrap a huge number into a
      // small one.
      spec.number = static_cast<uint32_t>(std::min<uint64_t>((firstSeed - 1) / 2 + n + 1, UINT32_MAX));
      if (spec.number > pages::kLargestNumber) {
        return fail("marks number the sheets up to " + std::to_string(pages::kLargestNumber));
      }
    }
    if (holes) {
      spec.holes = holes->holes;
      if (!holes->sized) {
        // Punches differ: each sheet's holes take a size of their own.
        spec.holes.diameterMm = pages::kMinHoleMm + (pages::kMaxHoleMm - pages::kMinHoleMm) *
                                                        pages::Unit(pages::Hash(firstSeed + 2 * n, kHoleSalt, 0));
      }
      // Checked per sheet, as paper and hole size can differ from one to the next.
      if (!pages::HolePlaces(spec.holes, spec.paperWidthMm, spec.paperLengthMm)) {
        return fail(std::to_string(spec.holes.count) + " holes of " + Millimetres(spec.holes.diameterMm) +
                    " do not fit that edge of a sheet of " + Millimetres(spec.paperWidthMm) + " x " +
                    Millimetres(spec.paperLengthMm));
      }
    }
    Sheet sheet;
    sheet.front = spec;
    // From firstSeed 1 the third sheet has seed 5 in front and 6 for a separate back.
    sheet.front.seed = firstSeed + 2 * n;
    if (fold) {
      sheet.front.fold = pages::FoldHalf::Left;
      // Copied with the seed included, so both faces are halves of one document; only the fold
      // half differs.
      sheet.back = sheet.front;
      sheet.back->fold = pages::FoldHalf::Right;
    } else if (back) {
      // Starts from the shared spec, so paper, angle, marks and holes agree with the front.
      sheet.back = spec;
      sheet.back->document = *back;
      // Set again because the line above replaced the whole document.
      sheet.back->document.through = through;
      sheet.back->seed = firstSeed + 2 * n + 1;
    }
    if (sheet.back) {
      // Applies to folded and separate backs alike: the same holes lie along another edge when the
      // sheet is seen from behind.
      sheet.back->holes.edge = pages::SeenFromBehind(spec.holes.edge);
      PlaceOtherFace(*sheet.back, sheet.front);
    }
    out.push_back(std::move(sheet));
  }
  return out;
}

// Resolves picture paths against the current directory, so the description still works from
// another one. The other parts are joined again unchanged.
std::string WithAbsolutePictures(std::string_view description) {
  std::string out;
  bool first = true;
  for (std::string_view part : Split(description)) {
    if (!first) out += ',';
    first = false;
    // Index of the "@": 0 for a front picture, 5 after "back=".
    const size_t at = part.starts_with("@") ? 0 : part.starts_with("back=@") ? 5 : std::string_view::npos;
    if (at == std::string_view::npos || part.size() == at + 1) {
      out += part;
      continue;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::string(part.substr(at + 1)), ec);
    out += part.substr(0, at + 1);
    // If the path cannot be resolved, it stays as it was given; the error_code overload reports
    // this without throwing.
    out += ec ? std::string(part.substr(at + 1)) : absolute.string();
  }
  return out;
}

std::vector<Sheet> SampleBatch() {
  static constexpr std::string_view kSample[] = {
      "text", "colour", "text,paper=a5,skew=4", "colour,back=text", "thin-lines", "custom-colour,paper=a5",
  };
  std::vector<Sheet> batch;
  uint64_t seed = 1;
  for (std::string_view description : kSample) {
    std::optional<std::vector<Sheet>> sheets = ParseTraySheets(description, seed);
    // The result is used without a check, so an entry added to kSample must parse.
    for (Sheet& sheet : *sheets) batch.push_back(std::move(sheet));
    // Two seeds suffice because each entry makes one sheet; one with sheets=N would need 2 x N, or
    // seeds would repeat.
    seed += 2;
  }
  return batch;
}

}  // namespace m470sim::scan
