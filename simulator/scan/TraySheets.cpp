#include "simulator/scan/TraySheets.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>

namespace m470sim::scan {

namespace {

struct KindName {
  std::string_view name;
  pages::DocumentKind kind;
  uint32_t specks = 0;  // 0: the document's own
};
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
};

// The feeder's width: 8.5 inches.
constexpr double kFeederWidthMm = 215.9;
constexpr double kMinPaperMm = 50.0;
constexpr double kMaxPaperWidthMm = kFeederWidthMm;
constexpr double kMaxPaperLengthMm = 900.0;

template <class T>
std::optional<T> Number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<pages::Document> ParseDocument(std::string_view text) {
  pages::Document document;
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
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  const auto w = Number<double>(text.substr(0, x));
  const auto l = Number<double>(text.substr(x + 1));
  if (!w || !l || !(*w >= kMinPaperMm && *w <= kMaxPaperWidthMm) || !(*l >= kMinPaperMm && *l <= kMaxPaperLengthMm)) {
    return false;
  }
  width = *w;
  length = *l;
  return true;
}

std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t comma = text.find(',');
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

pages::PageSpec Centred(pages::PageSpec spec) {
  spec.offsetXmm = std::max(0.0, (kFeederWidthMm - spec.paperWidthMm) / 2);
  // The head starts reading at the sheet's leading point: a skewed sheet's first corner meets the
  // lead-in an upright sheet's edge meets, and no corner lies above the image.
  const double a = std::fabs(spec.angleDegrees) * M_PI / 180.0;
  const double rise = spec.paperWidthMm / 2 * std::sin(a) + spec.paperLengthMm / 2 * (std::cos(a) - 1);
  spec.offsetYmm += std::max(0.0, rise);
  return spec;
}

}  // namespace

std::optional<std::vector<Sheet>> ParseTraySheets(std::string_view description, uint64_t firstSeed,
                                                  std::string* problem) {
  auto fail = [&](std::string why) -> std::optional<std::vector<Sheet>> {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  const std::vector<std::string_view> parts = Split(description);
  const std::optional<pages::Document> front = ParseDocument(parts[0]);
  if (!front) return fail("unknown document \"" + std::string(parts[0]) + "\"");
  std::optional<pages::Document> back;
  bool fold = false;
  uint32_t sheets = 1, turns = 0;
  pages::PageSpec spec;
  spec.document = *front;
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t eq = parts[i].find('=');
    const std::string_view key = parts[i].substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : parts[i].substr(eq + 1);
    if (key == "back") {
      back = ParseDocument(value);
      if (!back) return fail("unknown document \"" + std::string(value) + "\"");
    } else if (key == "fold" && eq == std::string_view::npos) {
      fold = true;
    } else if (key == "sheets") {
      const auto n = Number<uint32_t>(value);
      if (!n || *n == 0 || *n > kMaxSheetsPerLoad) {
        return fail("sheets must be 1 to " + std::to_string(kMaxSheetsPerLoad));
      }
      sheets = *n;
    } else if (key == "skew") {
      const auto angle = Number<double>(value);
      if (!angle || !(std::fabs(*angle) <= kMaxSkewDegrees)) {
        return fail("skew must be a number of degrees within +-" + std::to_string(int(kMaxSkewDegrees)));
      }
      spec.angleDegrees = *angle;
    } else if (key == "turn") {
      const auto degrees = Number<uint32_t>(value);
      if (!degrees || *degrees % 90 != 0 || *degrees >= 360) return fail("turn must be 0, 90, 180 or 270");
      turns = *degrees / 90;
    } else if (key == "paper") {
      if (!ParsePaper(value, spec.paperWidthMm, spec.paperLengthMm)) {
        return fail("unknown paper \"" + std::string(value) + "\"");
      }
    } else {
      return fail("unknown key \"" + std::string(key) + "\"");
    }
  }
  if (turns % 2 == 1) {
    // Turned a quarter, the paper goes in sideways: its length lies across the feeder.
    std::swap(spec.paperWidthMm, spec.paperLengthMm);
    if (spec.paperWidthMm > kFeederWidthMm) return fail("a sheet turned by " + std::to_string(turns * 90) +
                                                        " is wider than the feeder");
  }
  spec.quarterTurns = turns;
  // The back of a folded sheet is the other half of its front's document.
  if (fold && back) return fail("a folded sheet's back is the other half of its document: fold takes no back");
  spec = Centred(spec);
  std::vector<Sheet> out;
  out.reserve(sheets);
  for (uint32_t n = 0; n < sheets; ++n) {
    Sheet sheet;
    sheet.front = spec;
    sheet.front.seed = firstSeed + 2 * n;
    if (fold) {
      sheet.front.fold = pages::FoldHalf::Left;
      sheet.back = sheet.front;
      sheet.back->fold = pages::FoldHalf::Right;
    } else if (back) {
      sheet.back = spec;
      sheet.back->document = *back;
      sheet.back->seed = firstSeed + 2 * n + 1;
    }
    out.push_back(std::move(sheet));
  }
  return out;
}

std::string WithAbsolutePictures(std::string_view description) {
  std::string out;
  bool first = true;
  for (std::string_view part : Split(description)) {
    if (!first) out += ',';
    first = false;
    const size_t at = part.starts_with("@") ? 0 : part.starts_with("back=@") ? 5 : std::string_view::npos;
    if (at == std::string_view::npos || part.size() == at + 1) {
      out += part;
      continue;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::string(part.substr(at + 1)), ec);
    out += part.substr(0, at + 1);
    out += ec ? std::string(part.substr(at + 1)) : absolute.string();
  }
  return out;
}

std::vector<Sheet> SampleBatch() {
  static constexpr std::string_view kSample[] = {
      "text", "colour", "text,skew=4", "colour,back=text", "thin-lines", "custom-colour,paper=a5",
  };
  std::vector<Sheet> batch;
  uint64_t seed = 1;
  for (std::string_view description : kSample) {
    std::optional<std::vector<Sheet>> sheets = ParseTraySheets(description, seed);
    for (Sheet& sheet : *sheets) batch.push_back(std::move(sheet));
    seed += 2;
  }
  return batch;
}

}  // namespace m470sim::scan
