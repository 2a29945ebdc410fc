/*
 * Repairs a JPEG page stream inside its own buffer. RepairJpegStream takes a CJpegMarkerScan
 * through steps whose order matters: cut to SOI, insert APP0, read the frame, fill in a missing
 * size, end in EOI. The scanner's header lookups share Walk, which reports a marker it does not
 * find as m_Length. A scan keeps the length it was built with, so it is built anew after each step
 * that moves bytes. Terminate relies on the frame and restart values that Validate stored.
 */
#include "driver/pipeline/JpegMarkers.h"

#include <algorithm>
#include <cstring>

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/pipeline/JpegStream.h"

namespace {


// These markers carry no length field; without this test Walk would read the two bytes after them
// as a segment length.
bool StandsAlone(uint8_t marker) {
  return marker == kJpegSoi || marker == kJpegEoi || marker == 0x01 || (marker >= kJpegRst0 && marker <= kJpegRst7);
}

uint32_t Big16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

uint16_t Density(int32_t dpi) { return static_cast<uint16_t>(std::clamp(dpi, 0, 0xFFFF)); }

}  // namespace

uint32_t CJpegMarkerScan::Soi() const {
  for (uint32_t i = 0; i + 1 < m_Length; ++i) {
    if (m_Buffer[i] == 0xFF && m_Buffer[i + 1] == kJpegSoi) return i;
  }
  return m_Length;
}

// m_LastMarker and m_LastSegment change only on a match in the loop, so after a failed search, or
// one for SOI, they still describe an earlier marker.
uint32_t CJpegMarkerScan::Walk(uint8_t code, uint32_t* end) {
  const uint32_t soi = Soi();
  if (soi >= m_Length) return m_Length;
  if (code == kJpegSoi) {
    *end = soi + 2;
    return soi;
  }
  uint32_t at = soi + 2;
  while (at + 1 < m_Length) {
    if (m_Buffer[at] != 0xFF) return m_Length;
    const uint8_t marker = m_Buffer[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    uint32_t next = at + 2;
    uint32_t segment = 0;
    if (!StandsAlone(marker)) {
      if (at + 3 >= m_Length) return m_Length;
      segment = Big16(m_Buffer + at + 2);
      // The sum is made in 64 bits so that it cannot wrap. With at = 20 and a segment of 16, next
      // is 38: two marker bytes, then the 16 that include the length field.
      if (segment < 2 || uint64_t{at} + 2 + segment > m_Length) return m_Length;
      next = at + 2 + segment;
    }
    // Compared before the stop below, so that SOS and EOI can themselves be found.
    if (marker == code) {
      m_LastMarker = marker;
      m_LastSegment = segment;
      *end = next;
      return at;
    }
    if (marker == kJpegSos || marker == kJpegEoi) return m_Length;
    at = next;
  }
  return m_Length;
}

uint8_t* CJpegMarkerScan::FindMarker(uint8_t code) {
  uint32_t end = 0;
  const uint32_t at = Walk(code, &end);
  return at < m_Length ? m_Buffer + at : nullptr;
}

uint8_t* CJpegMarkerScan::FindMarkerEnd(uint8_t code) {
  uint32_t end = 0;
  const uint32_t at = Walk(code, &end);
  return at < m_Length ? m_Buffer + end : nullptr;
}

bool CJpegMarkerScan::Validate() {
  uint32_t end = 0;
  const uint32_t at = Walk(kJpegSof0, &end);
  // Eight bytes are the length (2), precision (1), height (2), width (2) and component count (1);
  // each component adds three, so three components need 17. This keeps the reads of sof[] below
  // inside the segment.
  if (at >= m_Length || m_LastSegment < 8) return false;
  const uint8_t* sof = m_Buffer + at;
  const uint32_t components = sof[9];
  if (components == 0 || m_LastSegment < 8 + 3 * components) return false;
  m_Height = static_cast<int32_t>(Big16(sof + 5));
  m_Width = static_cast<int32_t>(Big16(sof + 7));
  // One component is coded in 8 x 8 blocks whatever its sampling; several in MCUs of the largest.
  int32_t h = 1, v = 1;
  if (components > 1) {
    for (uint32_t c = 0; c < components; ++c) {
      const uint8_t sampling = sof[11 + 3 * c];
      h = std::max(h, sampling >> 4);
      v = std::max(v, sampling & 0x0F);
    }
  }
  // A largest sampling byte of 0x22 gives h = v = 2 and an MCU of 16 x 16 pixels.
  m_McuWidth = 8 * h;
  m_McuHeight = 8 * v;
  m_Restart = 0;
  // This search overwrites m_LastSegment, so the SOF0 checks have to come before it.
  const uint32_t dri = Walk(kJpegDri, &end);
  if (dri < m_Length && m_LastSegment >= 4) m_Restart = static_cast<int32_t>(Big16(m_Buffer + dri + 4));
  return true;
}

uint32_t CJpegMarkerScan::ScanStart() {
  uint32_t end = 0;
  if (Walk(kJpegSos, &end) < m_Length) return end;
  // No scan header: the data ends somewhere in the header; the end marker goes after it.
  return m_Length;
}

uint32_t CJpegMarkerScan::Terminate(uint32_t capacity) {
  // The restart marker that would follow the last interval: the device writes one there in place of
  // EOI. Pages whose block rows come in whole groups of four end in EOI of their own.
  int64_t lastRestart = -1;
  if (m_Restart > 0 && m_Width > 0 && m_Height > 0) {
    // For example, 1600 x 1000 pixels in 16 x 16 MCUs with an interval of 100: 63 rows of 100 make
    // 63 intervals, so lastRestart is 62, counted from 0, and the marker looked for is RST6 (62 %
    // 8). 63 is not a multiple of four, so the search applies.
    const int32_t rows = CeilDiv(m_Height, m_McuHeight);
    if (rows != CeilDiv(m_Height, 4 * m_McuHeight) * 4) {
      const int64_t blocks = int64_t{rows} * CeilDiv(m_Width, m_McuWidth);
      lastRestart = (blocks + m_Restart - 1) / m_Restart - 1;
    }
  }
  int64_t restarts = 0;
  for (uint32_t i = ScanStart(); i + 1 < m_Length;) {
    if (m_Buffer[i] != 0xFF) {
      const void* next = std::memchr(m_Buffer + i, 0xFF, m_Length - i);
      if (!next) break;
      i = static_cast<uint32_t>(static_cast<const uint8_t*>(next) - m_Buffer);
      continue;
    }
    const uint8_t marker = m_Buffer[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // What follows the end of the scan is not the page's.
    if (marker == kJpegEoi) return m_Length = i + 2;
    if (marker >= kJpegRst0 && marker <= kJpegRst7) {
      // Both the count and the marker's own number must agree before it is overwritten; otherwise
      // it is counted as an ordinary restart.
      if (restarts == lastRestart && marker == kJpegRst0 + lastRestart % 8) {
        m_Buffer[i + 1] = kJpegEoi;
        return m_Length = i + 2;
      }
      ++restarts;
    }
    // Steps over both bytes, so a stuffed 0xFF 0x00 is passed as data.
    i += 2;
  }
  if (uint64_t{m_Length} + 2 > capacity) OXA_THROW(ZIZ_ERR_NOMEM);
  m_Buffer[m_Length] = 0xFF;
  m_Buffer[m_Length + 1] = kJpegEoi;
  return m_Length += 2;
}

uint32_t RepairJpegStream(uint8_t* buffer, uint32_t size, uint32_t capacity, int32_t xDpi, int32_t yDpi,
                          int32_t pageWidth, int32_t pageLength) {
  CJpegMarkerScan scan(buffer, size);
  uint8_t* soi = scan.FindMarker(kJpegSoi);
  if (!soi) {
    OxaClassLib::WriteTrace("RunRotaryJpeg: no SOI in the page data");
    OXA_THROW(ZIZ_ERR_SOFTWARE);
  }
  // A decoder wants SOI first.
  if (soi != buffer) {
    size -= static_cast<uint32_t>(soi - buffer);
    std::memmove(buffer, soi, size);
    scan = CJpegMarkerScan(buffer, size);
  }
  if (!scan.FindMarker(kJpegApp0)) {
    CJpegAPP0 app0;
    app0.Set(CJpegAPP0::XDensity, Density(xDpi));
    app0.Set(CJpegAPP0::YDensity, Density(yDpi));
    if (uint64_t{size} + CJpegAPP0::kLength > capacity) OXA_THROW(ZIZ_ERR_NOMEM);
    // The regions overlap, hence memmove; SOI's two bytes stay in front.
    std::memmove(buffer + 2 + CJpegAPP0::kLength, buffer + 2, size - 2);
    std::memcpy(buffer + 2, app0.GetBuffer(), CJpegAPP0::kLength);
    size += CJpegAPP0::kLength;
    scan = CJpegMarkerScan(buffer, size);
  }
  if (!scan.Validate()) {
    OxaClassLib::WriteTrace("RunRotaryJpeg: no SOF0 in the page data");
    OXA_THROW(ZIZ_ERR_SOFTWARE);
  }
  if (scan.Width() == 0 || scan.Height() == 0) {
    // A dimension the frame already has is passed as 0, which SetJpegImageSize leaves alone.
    SetJpegImageSize(buffer, size, scan.Width() == 0 ? pageWidth : 0, scan.Height() == 0 ? pageLength : 0);
    // Reads the size just written; with a width or height of 0 Terminate would not look for the
    // final restart marker.
    scan.Validate();
  }
  return scan.Terminate(capacity);
}
