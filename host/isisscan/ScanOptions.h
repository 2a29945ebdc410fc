#pragma once
// isis-scan's command line: which driver, the settings a user changes most (each one a tag set
// through the driver, in the order given), any tag by name or number, and where the pages go.
//
// The output pattern is a file name with exactly one integer conversion for the side's number
// ("page-%03d.tif": %d or %i with an optional 0 flag and width up to 9); "%%" is a percent sign;
// every other directive is refused, since the pattern is the user's text and goes to a formatter.
// The extension picks the writer (.tif/.tiff, .png, .jpg/.jpeg) unless --format says otherwise.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace isisscan {

enum class ImageFormat : uint8_t { Tiff, Png, Jpeg };

// A setting for the driver, applied before the batch: a tag (number or name) and its text.
struct TagSetting {
  std::string tag;
  std::string text;
  std::string option;  // the option it came from, for messages
};

struct ScanOptions {
  std::filesystem::path driver;
  std::string device;  // the scanner as the driver's chooser names it; empty: the one last chosen
  std::string pattern = "page-%03d.tif";
  std::optional<ImageFormat> format;  // nothing: from the pattern's extension
  int jpegQuality = 90;
  std::vector<TagSetting> settings;
  uint32_t maxSides = 0;  // 0: until the feeder is empty
  bool overwrite = false;
  bool settingsSheet = false;  // the driver's settings sheet before the batch
  bool list = false;  // print the driver's offer and tags instead of scanning
  bool info = false;  // print who the scanner is (INQUIRY and vendor page) instead of scanning
  bool help = false;
};

// The options, or nothing after printing the problem to stderr.
std::optional<ScanOptions> ParseScanOptions(int argc, char** argv);
void PrintScanUsage(std::FILE* out);

// Why a pattern is refused; nothing when it is good.
std::optional<std::string> PatternProblem(const std::string& pattern);
// The pattern with its conversion filled in (the pattern must be good).
std::string FileNameFor(const std::string& pattern, uint32_t number);
// The side whose file name the pattern makes `name`, if any (the pattern must be good).
std::optional<uint32_t> SideOfName(const std::string& pattern, std::string_view name);
std::optional<ImageFormat> FormatFromName(const std::string& name);
const char* FormatName(ImageFormat format);

}  // namespace isisscan
