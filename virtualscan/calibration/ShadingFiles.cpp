#include "virtualscan/calibration/ShadingFiles.h"

#include <charconv>
#include <string_view>

#include "platform/folders/Folders.h"
#include "platform/registry/Registry.h"
#include "virtualscan/calibration/LightCurve.h"
#include "virtualscan/raster/ImageRaster.h"
#include "virtualscan/settings/OxaRegistry.h"

namespace {

// No text file of one sensor line is anywhere near this.
constexpr size_t kFileMax = 4u << 20;

// The next line's number; false at the end or for a line that is not one number in 0..limit.
bool NextNumber(std::string_view& text, uint32_t limit, uint32_t& value) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  if (line.empty()) return false;
  uint64_t v = 0;
  const auto [at, error] = std::from_chars(line.data(), line.data() + line.size(), v);
  if (error != std::errc{} || at != line.data() + line.size() || v > limit) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

std::filesystem::path ShadingFilePath(bool white) {
  const char* value = white ? "ShadingWhiteFile" : "ShadingBlackFile";
  const auto named = platform::registry::GetString(platform::HKEY_CURRENT_USER, GetVScanKeyName() + "\\General", value);
  if (named && !named->empty()) return *named;
  return platform::folders::TempDir() / (white ? "ShadingWhiteData.log" : "ShadingBlackData.log");
}

bool ReadShadingFile(const std::filesystem::path& file, uint32_t maxSamples, uint32_t spp, uint32_t xres,
                     COxaImageRaster& raster) {
  const auto bytes = ReadPrivateFile(file, kFileMax);
  if (!bytes || bytes->empty() || spp == 0) return false;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  uint32_t count = 0;
  if (!NextNumber(text, UINT32_MAX, count) || count == 0) return false;
  // The claim is capped to one sensor line; the lines past it are not read.
  count = std::min(count, maxSamples);
  const uint32_t width = count / spp;
  if (width == 0) return false;
  VSImageInfo info = EmptyImageInfo();
  info.Width = width;
  info.Height = 1;
  info.Bps = 16;
  info.Spp = spp;
  info.Order = spp == 3 ? LINE_ORDER : PIXEL_ORDER;
  info.Sync = 2 * width;
  info.XRes = info.YRes = xres;
  COxaImageRaster line;
  if (!line.CreateImageEx(info)) return false;
  auto* v = reinterpret_cast<uint16_t*>(line.GetBuffer());
  const uint64_t held = line.GetSize() / 2;
  for (uint64_t i = 0; i < held; ++i) {
    uint32_t sample = 0;
    // A file shorter than its count leaves the rest of the line at 0, as a short dump would.
    if (text.empty()) break;
    if (!NextNumber(text, UINT16_MAX, sample)) return false;
    v[i] = static_cast<uint16_t>(sample);
  }
  return raster.Attach(line);
}
