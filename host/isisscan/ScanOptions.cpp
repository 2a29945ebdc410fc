/*
 * Turns the command line into ScanOptions, and an output pattern into the file name of a side and
 * back. ParseScanOptions walks the arguments once from left to right, reports the first mistake
 * through Problem and then returns nothing. Driver settings are only collected here, as text and
 * in the order given; whether the driver takes them is not checked. PatternProblem has to accept a
 * pattern before FileNameFor or SideOfName sees it, because those two read behind a '%' without
 * checking again.
 */
#include "host/isisscan/ScanOptions.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/isis/app/IsisHost.h"
#include "platform/process/Usage.h"

namespace isisscan {

namespace {

// The values are text because they join the settings, which carry text whatever the tag. Each name
// must be a string literal: the lookup for --mode hands name.data() to strcasecmp, which reads on
// to a terminating zero.
struct ModeRow {
  std::string_view name;
  const char* samplesPerPixel;
  const char* bitsPerSample;
};
constexpr ModeRow kModes[] = {
    {.name = "bw", .samplesPerPixel = "1", .bitsPerSample = "1"},
    {.name = "gray", .samplesPerPixel = "1", .bitsPerSample = "8"},
    {.name = "grey", .samplesPerPixel = "1", .bitsPerSample = "8"},
    {.name = "colour", .samplesPerPixel = "3", .bitsPerSample = "8"},
    {.name = "color", .samplesPerPixel = "3", .bitsPerSample = "8"},
};

// Names stand without a dot, since FormatFromName strips it from an extension before comparing.
struct FormatRow {
  std::string_view name;
  ImageFormat format;
};
constexpr FormatRow kFormats[] = {
    {.name = "tif", .format = ImageFormat::Tiff},  {.name = "tiff", .format = ImageFormat::Tiff},
    {.name = "png", .format = ImageFormat::Png},   {.name = "jpg", .format = ImageFormat::Jpeg},
    {.name = "jpeg", .format = ImageFormat::Jpeg},
};

// FileNameFor reads a single width digit, so raising this alone would not admit "%10d":
// IntegerConversion refuses that by its count of digits.
constexpr int kMaxWidth = 9;

// Both bounds are inclusive. from_chars skips no blanks and takes no plus sign, and the whole text
// has to be used up, so "", " 5", "+5" and "12x" are all refused, as is a number too large for
// long.
std::optional<long> WholeNumber(std::string_view text, long low, long high) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// One conversion at pattern[i] == '%': its length, or 0 when it is not an integer conversion.
size_t IntegerConversion(const std::string& pattern, size_t i) {
  size_t j = i + 1;
  // A first '0' is the padding flag, not part of the width. For "%03d" the flag moves j to i + 2,
  // the width digit to i + 3, and the 'd' there gives the length 4.
  if (j < pattern.size() && pattern[j] == '0') ++j;
  const size_t digits = j;
  while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') ++j;
  if (j - digits > 1 || (j - digits == 1 && pattern[digits] - '0' > kMaxWidth)) return 0;
  if (j < pattern.size() && (pattern[j] == 'd' || pattern[j] == 'i')) return j + 1 - i;
  return 0;
}

// The format must hold exactly one %s. Text that may contain percent signs, such as
// PatternProblem's messages with their %d, has to come in as the argument and not as the format.
void Problem(const char* format, const char* text) {
  const int size = std::snprintf(nullptr, 0, format, text);
  std::string line(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  // The size excludes the terminating zero, so one more is allowed here; that zero lands on the
  // string's own terminator.
  if (size > 0) std::snprintf(line.data(), line.size() + 1, format, text);
  platform::process::BadUsage("isis-scan", line);
}

}  // namespace

// Returns nothing for a good pattern, else the reason it is refused. ScanLoop.cpp also calls it
// with the last path component alone, to learn whether the number stands in the file's name or in
// a folder's.
std::optional<std::string> PatternProblem(const std::string& pattern) {
  if (pattern.empty()) return "the output pattern is empty";
  if (pattern.find('\0') != std::string::npos) return "the output pattern holds a zero byte";
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      // Steps over the second '%', so that "%%d" reads as a literal percent sign and a 'd', not as
      // a conversion.
      ++i;
      continue;
    }
    const size_t length = IntegerConversion(pattern, i);
    if (length == 0) return "the output pattern may hold only one %d (as in page-%03d.tif) and %%";
    ++conversions;
    // The loop's own ++i makes the last step: for "%03d" at i, 3 is added and the next round
    // starts behind the 'd'.
    i += length - 1;
  }
  if (conversions != 1) return "the output pattern needs exactly one %d for the page number (as in page-%03d.tif)";
  const std::filesystem::path name(pattern);
  // Counting conversions is not enough: "scan-%d/" and "%d/.." each hold one but end in a folder.
  if (!name.has_filename() || name.filename() == "." || name.filename() == "..") {
    return "the output pattern names a folder, not a file";
  }
  return std::nullopt;
}

// The pattern must have passed PatternProblem. On a '%' that starts no integer conversion the
// length would be 0, i would never move on and the loop would not end.
std::string FileNameFor(const std::string& pattern, uint32_t number) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    if (pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    const size_t length = IntegerConversion(pattern, i);
    // With "%03d" the flag is seen here and the width is read one place later; "%3d" has no flag
    // and pads with blanks, and "%d" gets width 0.
    const bool zeros = pattern[i + 1] == '0';
    const size_t widthAt = i + 1 + (zeros ? 1 : 0);
    const size_t width = pattern[widthAt] >= '0' && pattern[widthAt] <= '9' ? size_t(pattern[widthAt] - '0') : 0;
    std::string digits = std::to_string(number);
    // The width is a minimum and never cuts: "page-%03d.tif" gives page-007.tif for 7 and
    // page-1234.tif for 1234.
    if (digits.size() < width) digits.insert(0, width - digits.size(), zeros ? '0' : ' ');
    out += digits;
    i += length - 1;
  }
  return out;
}

// Reads a candidate number out of the name, then lets FileNameFor decide whether the name really
// is that side's. With "page-%03d.tif", "page-012.tif" gives 12, while "page-12.tif" gives
// nothing, because side 12 would be written as page-012.tif.
std::optional<uint32_t> SideOfName(const std::string& pattern, std::string_view name) {
  // The digits start where the pattern's text before its conversion ends.
  size_t at = 0, literal = 0;
  // Two positions are kept because "%%" takes two characters in the pattern but one in the name:
  // for "a%%b-%d" the conversion is at 5 and the digits are expected at 4.
  for (; at < pattern.size() && (pattern[at] != '%' || pattern[at + 1] == '%'); ++at) {
    if (pattern[at] == '%') ++at;
    ++literal;
  }
  if (at == pattern.size() || literal > name.size()) return std::nullopt;
  size_t digits = literal;
  while (digits < name.size() && name[digits] == ' ') ++digits;
  uint32_t number = 0;
  const auto [end, ec] = std::from_chars(name.data() + digits, name.data() + name.size(), number);
  // Sides count from 1, so 0 belongs to none. A number beyond 32 bits fails in from_chars and is
  // refused too.
  if (ec != std::errc() || end == name.data() + digits || number == 0) return std::nullopt;
  // This comparison also covers the text before and after the number, which nothing above has
  // checked.
  if (FileNameFor(pattern, number) != name) return std::nullopt;
  return number;
}

// Takes a file name or a bare word: "page-%03d.tif" is judged by "tif", and "png" from --format,
// having no extension, by itself.
std::optional<ImageFormat> FormatFromName(const std::string& name) {
  const std::string extension = std::filesystem::path(name).extension().string();
  // The view is made before substr, so that bare points into extension; substr on the string
  // itself would return a temporary that is gone after this line.
  const std::string_view bare = extension.empty() ? std::string_view(name) : std::string_view(extension).substr(1);
  for (const FormatRow& row : kFormats) {
    // Sizes are compared first, otherwise "ti" would match as the beginning of "tif".
    if (bare.size() == row.name.size() && strncasecmp(bare.data(), row.name.data(), bare.size()) == 0) {
      return row.format;
    }
  }
  return std::nullopt;
}

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Tiff:
      return "TIFF";
    case ImageFormat::Png:
      return "PNG";
    case ImageFormat::Jpeg:
      return "JPEG";
  }
  return "?";
}

// The text is a printf format: a percent sign to be shown is doubled, and the one %s receives the
// default driver path. The exit statuses are written out by hand and have to agree with ExitCode
// in ScanLoop.h.
void PrintScanUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: isis-scan [OPTION]...\n"
               "Scans the sheets in the M-470's feeder through its ISIS driver into one image file per\n"
               "side, and prints a line per side and a summary.\n"
               "\n"
               "  -o, --output PATTERN   file names, one %%d for the side's number (default page-%%03d.tif);\n"
               "                         .tif/.tiff, .png or .jpg/.jpeg pick the file type\n"
               "  --format tiff|png|jpeg the file type whatever the extension\n"
               "  --quality N            JPEG quality, 1-100 (default 90)\n"
               "  --mode bw|gray|colour  image mode\n"
               "  --resolution DPI       horizontal and vertical resolution\n"
               "  --page-size NAME       page size as the driver names it (isis-scan --list shows them)\n"
               "  --simplex, --duplex    one side or both sides of each sheet\n"
               "  --brightness N         brightness\n"
               "  --contrast N           contrast\n"
               "  --set TAG=VALUE        any tag by number or name (--list shows both: TagBlankSkip) or\n"
               "                         the maker's symbol (TAG_OXA_BLANKSKIP or BLANKSKIP), as text;\n"
               "                         a value the driver does not keep is refused\n"
               "  --settings             open the driver's settings sheet before the batch, showing the\n"
               "                         settings given before it; the batch scans with what is kept\n"
               "                         there, and Cancel scans nothing\n"
               "  --pages N              stop after N sides\n"
               "  --overwrite            replace existing regular files of the same name\n"
               "  --list                 print what the scanner offers and every tag, scan nothing\n"
               "  --info                 print the scanner's INQUIRY texts and vendor page, scan nothing\n"
               "  --device NAME          the scanner, e.g. \"Tarvo M-470 on STI - 0000\" (default: the one\n"
               "                         chosen last)\n"
               "  --driver PATH          the driver library (default: %s)\n"
               "  --help                 show this text\n"
               "\n"
               "Exit status: 0 the batch ended normally, 4 the feeder was empty, 3 the driver or the\n"
               "device reported an error, 5 a page could not be written, 6 the batch was cancelled\n"
               "(Ctrl-C) or the settings sheet was cancelled (nothing scanned), 8 no window could be\n"
               "shown for the settings sheet (the cause is printed; nothing scanned), 1 no driver,\n"
               "2 bad usage or a setting the driver does not take.\n"
               "Pages written before an error stay complete on disk. Stop pressed at the scanner while\n"
               "it waits for a sheet ends the batch: normally (0) after a sheet, as cancelled (6)\n"
               "before any.\n",
               isis::IsisHost::DefaultDriverPath().c_str());
}

// An option given twice keeps its last value, but settings add up in order. --help, --list and
// --info only set a flag and the walk goes on, so a mistake after them is still refused.
std::optional<ScanOptions> ParseScanOptions(int argc, char** argv) {
  ScanOptions o;
  o.driver = isis::IsisHost::DefaultDriverPath();
  for (int i = 1; i < argc; ++i) {
    const char* original = argv[i];
    std::string_view arg = original;
    std::optional<std::string> inlineValue;
    // Only the first '=' splits, so "--set=Contrast=5" becomes --set with the value "Contrast=5".
    // Short options are not split: "-o=x" matches no option.
    if (arg.starts_with("--")) {
      const size_t eq = arg.find('=');
      if (eq != std::string_view::npos) {
        inlineValue = std::string(arg.substr(eq + 1));
        arg = arg.substr(0, eq);
      }
    }
    const std::string name(arg);
    // The option's value: after '=' or the next argument.
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      // Moves the outer loop's index, so the value is not read again as an option. Whatever comes
      // next is taken, even if it begins with dashes.
      if (i + 1 < argc) return std::string(argv[++i]);
      return std::nullopt;
    };
    auto flag = [&]() {
      // "--list=" is refused as well: an empty value after '=' still counts as given.
      if (inlineValue) Problem("%s takes no value", name.c_str());
      return !inlineValue;
    };
    auto set = [&](const char* tag, std::string text) { o.settings.push_back({tag, std::move(text), name}); };

    if (name == "--help" || name == "-h") {
      if (!flag()) return std::nullopt;
      o.help = true;
    } else if (name == "--list") {
      if (!flag()) return std::nullopt;
      o.list = true;
    } else if (name == "--info") {
      if (!flag()) return std::nullopt;
      o.info = true;
    } else if (name == "--overwrite") {
      if (!flag()) return std::nullopt;
      o.overwrite = true;
    } else if (name == "--settings") {
      if (!flag()) return std::nullopt;
      o.settingsSheet = true;
    } else if (name == "--simplex" || name == "--duplex") {
      // The 4 set for duplex equals kScanTypeDuplex, by which ScanBatch decides how sides are
      // labelled.
      if (!flag()) return std::nullopt;
      set("ScanType", name == "--duplex" ? "4" : "3");
    } else {
      // The value is fetched before the name is looked up, so an unknown option at the end of the
      // line and a known one lacking its value end in the same message.
      const std::optional<std::string> v = value();
      if (!v) {
        Problem("unknown or incomplete argument \"%s\"", original);
        return std::nullopt;
      }
      if (name == "--driver") {
        if (v->empty()) {
          Problem("%s", "--driver needs a path");
          return std::nullopt;
        }
        o.driver = *v;
      } else if (name == "--device") {
        if (v->empty()) {
          Problem("%s", "--device needs the scanner's name, as --list shows under Config_1");
          return std::nullopt;
        }
        o.device = *v;
      } else if (name == "--output" || name == "-o") {
        if (const auto problem = PatternProblem(*v)) {
          Problem("%s", problem->c_str());
          return std::nullopt;
        }
        o.pattern = *v;
      } else if (name == "--format") {
        o.format = FormatFromName(*v);
        if (!o.format) {
          Problem("unknown file type \"%s\" (tiff, png or jpeg)", v->c_str());
          return std::nullopt;
        }
      } else if (name == "--quality") {
        const auto quality = WholeNumber(*v, 1, 100);
        if (!quality) {
          Problem("--quality needs 1 to 100, not \"%s\"", v->c_str());
          return std::nullopt;
        }
        o.jpegQuality = static_cast<int>(*quality);
      } else if (name == "--pages") {
        // 0 is refused because ScanBatch takes a maxSides of 0 as no limit.
        const auto pages = WholeNumber(*v, 1, 1000000);
        if (!pages) {
          Problem("--pages needs a number of sides, not \"%s\"", v->c_str());
          return std::nullopt;
        }
        o.maxSides = static_cast<uint32_t>(*pages);
      } else if (name == "--mode") {
        const ModeRow* mode = nullptr;
        for (const ModeRow& row : kModes) {
          if (strcasecmp(row.name.data(), v->c_str()) == 0) mode = &row;
        }
        if (!mode) {
          Problem("unknown mode \"%s\" (bw, gray or colour)", v->c_str());
          return std::nullopt;
        }
        set("SamplesPerPixel", mode->samplesPerPixel);
        set("BitsPerSample", mode->bitsPerSample);
      } else if (name == "--resolution") {
        // Only the range is checked; the settings receive the text as typed, the same for both
        // directions.
        if (!WholeNumber(*v, 1, 100000)) {
          Problem("--resolution needs a number of dots per inch, not \"%s\"", v->c_str());
          return std::nullopt;
        }
        set("XResolution", *v);
        set("YResolution", *v);
      } else if (name == "--page-size") {
        set("PageSize", *v);
      } else if (name == "--brightness") {
        set("Brightness", *v);
      } else if (name == "--contrast") {
        set("Contrast", *v);
      } else if (name == "--set") {
        const size_t eq = v->find('=');
        // The tag may not be empty, but the text may: "Name=" passes an empty text on.
        if (eq == std::string::npos || eq == 0) {
          Problem("--set needs TAG=TEXT, not \"%s\"", v->c_str());
          return std::nullopt;
        }
        o.settings.push_back({v->substr(0, eq), v->substr(eq + 1), name});
      } else {
        Problem("unknown or incomplete argument \"%s\"", original);
        return std::nullopt;
      }
    }
  }
  // Done after the walk, so --format wins over the extension wherever it stands among the
  // arguments.
  if (!o.format) o.format = FormatFromName(o.pattern);
  // ScanBatch dereferences the format without a check, so a run that scans must not leave here
  // without one; listing, info and help write no page and may.
  if (!o.format && !o.list && !o.info && !o.help) {
    Problem("the output pattern \"%s\" has no known extension: give --format", o.pattern.c_str());
    return std::nullopt;
  }
  return o;
}

}  // namespace isisscan
