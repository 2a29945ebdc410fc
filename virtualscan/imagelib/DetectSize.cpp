/*
 * Builds one paper rectangle for a page out of the library's answer for each piece. DetectSize
 * keeps the smallest side margins and the widest piece and adds up the lines, and
 * GetAutoSizeResult scales the sums to the caller's unit. Initialize comes first for each page,
 * since it clears the last page's sums, and the pieces must come from top to bottom.
 */
#include "virtualscan/imagelib/DetectSize.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/RegistryValues.h"

namespace {

// The largest value, so the first real margin replaces it in std::min; m_ulx still holding it
// means that no paper was seen.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Shared by the detectors of the process, so that their dumps get different numbers.
std::atomic<uint32_t> g_DumpCounter{0};

}  // namespace

COxaDetectSize::COxaDetectSize() {
  Reset();
  COxaRegistry filterKey;
  filterKey.Open(VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle()));
  m_Dump = filterKey.GetDWord("DetectSize", 0) != 0;
}

void COxaDetectSize::Reset() {
  m_ulx = m_rulx = kNone;
  m_uly = m_widest = m_length = m_tmpLength = m_XRes = m_YRes = 0;
}

bool COxaDetectSize::Initialize() {
  Log().WriteLine("COxaDetectSize::Initialize");
  Reset();
  return m_DetectWidth != nullptr || CRorUzBase::Initialize();
}

bool COxaDetectSize::BindFunctions() {
  m_DetectWidth = Resolve<RorUzDetectWidthFn>("DetectWidth");
  return m_DetectWidth != nullptr;
}

bool COxaDetectSize::DetectSize(COxaImageRaster& piece, uint32_t parameter) {
  if (m_DetectWidth == nullptr) return false;
  const RorUzImageInfo info = LibraryImageInfo(piece);
  if (m_Dump) {
    char name[32];
    std::snprintf(name, sizeof name, "detect%02u.bmp", g_DumpCounter.fetch_add(1));
    COxaImageRaster::WriteBitmap(name, piece);
  }
  m_widest = std::max(m_widest, info.Width);
  m_XRes = info.XRes;
  m_YRes = info.YRes;

  RorUzDetectWidthRecord record{};
  record.Size = sizeof record;
  record.Parameter = parameter;
  const bool called = m_DetectWidth(&info, &record) != 0;
  // The answer must lie inside the piece; anything else is no measurement.
  const bool inside = record.X >= 0 && record.Y >= 0 && record.Width >= 0 && record.Length >= 0 &&
                      uint64_t(record.X) + uint64_t(record.Width) <= info.Width &&
                      uint64_t(record.Y) + uint64_t(record.Length) <= info.Height;
  if (!called || !inside) {
    Log().WriteLine("error detect size");
    return false;
  }
  const uint32_t x = record.X, y = record.Y, width = record.Width, length = record.Length;
  Log().Write("autosize detect size result :(x,y)=(%d, %d),(width, length)=(%d,%d) imageW=%d,imageH=%d", record.X,
              record.Y, record.Width, record.Length, static_cast<int>(info.Width), static_cast<int>(info.Height));
  // An all-zero answer means no paper in this piece. Its lines count as space above the paper
  // while none has been found, and afterwards as a gap that may yet turn out to lie inside the
  // paper.
  if (x == 0 && y == 0 && width == 0 && length == 0) {
    (m_length == 0 ? m_uly : m_tmpLength) += info.Height;
  } else {
    m_ulx = std::min(m_ulx, x);
    // The right margin is measured from the piece's own right edge.
    m_rulx = std::min(m_rulx, info.Width - x - width);
    if (m_length == 0) m_uly += y;
    // The lines below the paper join the length only when more paper follows. With 210 lines so
    // far and 70 waiting, a piece with y = 5 and length = 40 makes 70 + 210 + 5 + 40 = 325. Blank
    // lines at the page's end stay in m_tmpLength and are not counted.
    if (m_tmpLength != 0) {
      m_length = m_tmpLength + m_length + y + length;
    } else if (m_length == 0) {
      m_length = length;
    } else {
      m_length = m_length + y + length;
    }
    m_tmpLength = info.Height - y - length;
  }
  Log().Write("autosize :m_ulx=%d ,m_uly=%d, m_rulx=%d, m_length=%d, m_tmpLength=%d", static_cast<int>(m_ulx),
              static_cast<int>(m_uly), static_cast<int>(m_rulx), static_cast<int>(m_length),
              static_cast<int>(m_tmpLength));
  return true;
}

bool COxaDetectSize::GetAutoSizeResult(uint32_t& x, uint32_t& y, uint32_t& width, uint32_t& length,
                                       uint32_t unit) const {
  Log().Write("autosize result(GetAutoSizeResult):ulx=0x%x, uly=0x%x, w=0x%x, len=0x%x", m_ulx, m_uly, m_widest,
              m_length);
  if (m_ulx == kNone) {  // no paper in any piece: no rectangle rather than one made of the markers
    x = y = width = length = 0;
    return true;
  }
  x = static_cast<uint32_t>(ScaleToUnit(m_ulx, unit, m_XRes));
  y = static_cast<uint32_t>(ScaleToUnit(m_uly, unit, m_YRes));
  // The widest piece less both margins: 2500 - 150 - 100 = 2250 pixels, which at 300 dpi and 1200
  // units an inch gives 9000.
  width = static_cast<uint32_t>(ScaleToUnit(int64_t{m_widest} - m_rulx - m_ulx, unit, m_XRes));
  length = static_cast<uint32_t>(ScaleToUnit(m_length, unit, m_YRes));
  return true;
}
