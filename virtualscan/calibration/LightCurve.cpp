/*
 * Loads the device's light curve from its cache file and corrects a white shading line with it.
 * LoadData reads the file through ReadPrivateFile, and LoadBytes parses it into m_Curves, all or
 * nothing. AdjustData searches those entries and hands the first fitting one to
 * AdjustLightCurveLine, so it needs a successful load beforehand. CheckTimeStamp and
 * WriteFileAtomically leave m_Curves alone; they tell whether the cache file is current and
 * replace it.
 */
#include "virtualscan/calibration/LightCurve.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "virtualscan/image/LightCurveLine.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/raster/ImageRaster.h"
#include "wire/Bytes.h"

namespace {

constexpr size_t kFileHeader = 12;
constexpr uint16_t kShortHeader = 32;
// The two extra bytes are the drop-out and emphasis numbers. An entry with the short header leaves
// both at 0, which is what AdjustData looks for when neither is requested.
constexpr uint16_t kLongHeader = 34;
constexpr uint32_t kFlagUsable = 1;

uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The bytes are widened before the shift; as a promoted int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t LE32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// Value i of an entry's data at byte `at`, of the entry's width.
uint32_t ValueAt(const uint8_t* data, uint64_t at, uint16_t bps) {
  // There is no bounds test here: ParseEntry has checked the extent and admits just the widths 8,
  // 16 and 32, so the default case means 32.
  switch (bps) {
    case 8:
      return data[at];
    case 16:
      return LE16(data + at);
    default:
      return LE32(data + at);
  }
}

// One entry from `at`; false when it does not fit the rest of the file or describes data outside
// its own.
bool ParseEntry(std::span<const uint8_t> file, size_t& at, CLightCurve& curve) {
  // The position cannot pass file.size(), since both advances follow a check against the remaining
  // bytes; that keeps this unsigned subtraction from wrapping.
  if (file.size() - at < 2) return false;
  const uint16_t size = LE16(&file[at]);
  if (size != kShortHeader && size != kLongHeader) return false;
  if (file.size() - at < size) return false;
  const uint8_t* h = &file[at];
  LightCurveHeader header;
  header.wSize = size;
  header.wSide = LE16(h + 2);
  header.wSpp = LE16(h + 4);
  header.wBps = LE16(h + 6);
  header.dwScale = LE32(h + 8);
  header.dwCount = LE32(h + 12);
  header.dwPlaneBytes = LE32(h + 16);
  header.dwDataSize = LE32(h + 20);
  header.wResolution = LE16(h + 24);
  header.wOrder = LE16(h + 26);
  header.dwFlags = LE32(h + 28);
  if (size == kLongHeader) {
    header.dDropout = h[32];
    header.dEmphasis = h[33];
  }
  at += size;
  if (header.wBps != 8 && header.wBps != 16 && header.wBps != 32) return false;
  if (header.wSpp != 1 && header.wSpp != 3) return false;
  if (header.dwDataSize > file.size() - at) return false;
  // Extents are computed in 64 bits so that 32-bit fields from the file cannot wrap the sum. Three
  // planes of 256 16-bit values with dwPlaneBytes 512 need 2 * 512 + 256 * 2 = 1536 bytes.
  const uint64_t valueBytes = header.wBps / 8;
  const uint64_t planes = header.wSpp == 3 ? 3 : 1;
  const uint64_t n = header.dwCount;
  // The last value of the last plane must lie inside the entry's data.
  if (n != 0 && (planes - 1) * header.dwPlaneBytes + n * valueBytes > header.dwDataSize) return false;
  const uint8_t* data = &file[at];
  // The extent check has bounded n by the entry's data size, so a wrong count cannot ask for an
  // outsized allocation. Planes are packed here, plane c starting at c * n, whatever their spacing
  // in the file.
  curve.values.assign(static_cast<size_t>(planes * n), 0);
  for (uint64_t c = 0; c < planes; ++c) {
    for (uint64_t i = 0; i < n; ++i) {
      curve.values[static_cast<size_t>(c * n + i)] = ValueAt(data, c * header.dwPlaneBytes + i * valueBytes, header.wBps);
    }
  }
  // Must come before the header is rewritten: the next entry starts after the size given in the
  // file, not after the widened size.
  at += header.dwDataSize;
  // From here the header describes the widened copy: three planes of 256 8-bit values get
  // dwPlaneBytes 1024 and dwDataSize 3072.
  header.wBps = 32;
  header.dwPlaneBytes = static_cast<uint32_t>(4 * n);
  header.dwDataSize = static_cast<uint32_t>(4 * planes * n);
  curve.header = header;
  return true;
}

// Samples a line raster holds from its start: what a correction may touch.
uint64_t Samples(COxaImageRaster& line) { return line.GetSize() / 2; }

}  // namespace

// Zero padding fixes the name at 21 characters, which fits the buffer: stamp 0x1A2B gives
// OxaSlrDkt00001A2B.dat.
std::string LightCurveFileLeaf(uint32_t stamp) {
  char leaf[32];
  std::snprintf(leaf, sizeof leaf, "OxaSlrDkt%08X.dat", stamp);
  return leaf;
}

// An empty file yields an empty vector, not nullopt, so callers have to check the size too.
std::optional<std::vector<uint8_t>> ReadPrivateFile(const std::filesystem::path& file, size_t maxBytes) {
  // O_NOFOLLOW makes the open fail when the last path component is a link; O_NONBLOCK lets it
  // return at once on a FIFO, which S_ISREG then rejects.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::vector<uint8_t>> out;
  // The checks ask the open descriptor, not the path, so they hold for the file being read even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes) {
    // One byte more than allowed: if it gets filled, the file has outgrown the limit.
    std::vector<uint8_t> bytes(maxBytes + 1);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // A file that grew past the limit while it was read is no better than a large one.
    if (done <= maxBytes) {
      bytes.resize(done);
      out = std::move(bytes);
    }
  }
  ::close(fd);
  return out;
}

bool WriteFileAtomically(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  // The temporary name lies in the target's own folder because rename works only within one file
  // system. mkostemp replaces the X characters, so pattern then holds the real name for rename and
  // unlink.
  std::string pattern = file.string() + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure; otherwise the loop could run without progress.
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // The call stands left of ok so that fsync and close run even after a failed write and the
  // descriptor is released. Syncing before the rename keeps the final name from referring to data
  // that has not reached the disk.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(pattern.c_str(), file.c_str()) == 0) return true;
  ::unlink(pattern.c_str());
  return false;
}

// The stamp is big-endian, unlike the other fields. A 0 speaks for the first four bytes alone;
// whether the entries parse is known only after LoadData.
int32_t CLightCurveAdjustData::CheckTimeStamp(const std::filesystem::path& file, uint32_t stamp) {
  const auto bytes = ReadPrivateFile(file, kLightCurveBlockSize);
  if (!bytes || bytes->size() < kFileHeader) return -1;
  return wire::LoadBE32(bytes->data()) == stamp ? 0 : 1;
}

bool CLightCurveAdjustData::LoadData(const std::filesystem::path& file) {
  Log().Write("LightLeadAdjust LoadData start, file name is %s", file.c_str());
  const auto bytes = ReadPrivateFile(file, kLightCurveBlockSize);
  if (!bytes) {
    // Drops the curves of an earlier load, as LoadBytes does for malformed bytes.
    m_Curves.clear();
    return false;
  }
  return LoadBytes(*bytes);
}

bool CLightCurveAdjustData::LoadBytes(std::span<const uint8_t> bytes) {
  m_Curves.clear();
  if (bytes.size() < kFileHeader) return false;
  const uint32_t count = LE32(&bytes[8]);
  // Every entry takes at least a short header: a count beyond that is not this file's.
  if (count > (bytes.size() - kFileHeader) / kShortHeader) return false;
  // Entries go into a local vector that replaces m_Curves after the last one has parsed, so a
  // failure midway leaves no partial set. Bytes after the last entry are ignored, and a count of 0
  // succeeds with no curves.
  std::vector<CLightCurve> curves(count);
  size_t at = kFileHeader;
  for (CLightCurve& curve : curves) {
    if (!ParseEntry(bytes, at, curve)) return false;
  }
  m_Curves = std::move(curves);
  return true;
}

bool CLightCurveAdjustData::AdjustData(COxaImageRaster& black, COxaImageRaster& white, uint32_t side,
                                       uint32_t dropOut, uint32_t emphasis) {
  const VSImageInfo& w = white.Info();
  const VSImageInfo& b = black.Info();
  const CLightCurve* match = nullptr;
  for (size_t i = 0; i < m_Curves.size() && !match; ++i) {
    const LightCurveHeader& h = m_Curves[i].header;
    Log().Write("m_pCurve[%d] wSide=%d wSpp=%d dDropout=%d dEmphasis=%d", static_cast<int>(i), h.wSide, h.wSpp,
                h.dDropout, h.dEmphasis);
    bool fits = h.wSide == side;
    // Drop-out takes precedence over emphasis and pairs a one-sample line with a three-sample
    // entry; the colour number itself is passed on to AdjustLightCurveLine.
    if (dropOut != 0) {
      fits = fits && h.wSpp == 3 && w.Spp == 1;
    } else if (emphasis != 0) {
      fits = fits && h.wSpp == w.Spp && h.dEmphasis != 0;
    } else {
      fits = fits && h.wSpp == w.Spp && h.dDropout == 0 && h.dEmphasis == 0;
    }
    fits = fits && h.wResolution == w.XRes && (h.dwFlags & kFlagUsable) != 0;
    if (fits) match = &m_Curves[i];
  }
  if (!match) return false;
  // The correction reads the black line at the white line's positions: both must be laid out alike.
  const bool lineOrder = w.Spp == 3 && w.Order == LINE_ORDER;
  if (white.GetSize() == 0 || black.GetSize() == 0 || w.Spp != b.Spp || w.Order != b.Order ||
      (lineOrder && w.Sync != b.Sync)) {
    return false;
  }
  // Counts what the shorter buffer really holds, since Width alone does not prove that the samples
  // are there.
  const uint64_t held = std::min(Samples(white), Samples(black));
  uint64_t width = std::min(w.Width, b.Width);
  if (w.Spp == 3) {
    // In line order the third colour starts at 2 * (Sync / 2) samples, so the width is limited by
    // what follows it: Sync 1000 and 1400 held samples leave 400. Otherwise three samples share a
    // pixel, and 1400 samples allow 466.
    width = lineOrder ? (held >= 2 * uint64_t{w.Sync / 2} ? std::min<uint64_t>(width, held - 2 * (w.Sync / 2)) : 0)
                      : std::min<uint64_t>(width, held / 3);
    if (lineOrder) width = std::min<uint64_t>(width, w.Sync / 2);
  } else {
    width = std::min<uint64_t>(width, held);
  }
  // The table points into m_Curves without copying, so the curves must not be reloaded until the
  // correction has returned.
  const LightCurveTable table{.values = match->values.data(),
                              .valueCount = static_cast<uint32_t>(match->values.size()),
                              .n = match->header.dwCount,
                              .scale = match->header.dwScale,
                              .planeOrder = match->header.wOrder == 1};
  const ShadingLinePair lines{.white = reinterpret_cast<uint16_t*>(white.GetBuffer()),
                              .black = reinterpret_cast<const uint16_t*>(black.GetBuffer()),
                              .width = static_cast<uint32_t>(width),
                              .spp = w.Spp == 3 ? 3u : 1u,
                              .lineOrder = lineOrder,
                              .sync = w.Sync};
  AdjustLightCurveLine(lines, table, w.Spp == 3 ? 0 : dropOut);
  return true;
}
