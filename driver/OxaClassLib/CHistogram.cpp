/*
 * Counts how often each sample value occurs in an image and can write the counts as text. Count
 * has Create make fresh counters and choose the counting mode, then walks the lines in that mode.
 * Dump writes whatever counters are held.
 */
#include "driver/OxaClassLib/CHistogram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "driver/OxaClassLib/CFileObj.h"
#include "driver/OxaClassLib/CImageInfo.h"

CHistogram::CHistogram(int bits) {
  if (bits != 0) Create(bits, false);
}

uint32_t* CHistogram::Create(int bits, bool native) {
  // The old counters go first, so after a failure Size() is 0 even though m_Bits may already hold
  // the new value.
  m_Counts.reset();
  if (bits != 0) m_Bits = bits;
  if (m_Bits < 1 || m_Bits > 16) return nullptr;
  m_Counts.reset(new (std::nothrow) uint32_t[size_t{1} << m_Bits]());
  if (!m_Counts) return nullptr;
  if (m_Bits == 1 || (m_Bits == 12 && native)) {
    m_Counter = Counter::Nothing;
  } else if (m_Bits == 12) {
    m_Counter = Counter::Words12;
  } else {
    m_Counter = Counter::Bytes;
  }
  return m_Counts.get();
}

uint32_t* CHistogram::Count(const CImageInfo& image, int bits) {
  if (bits == 0) bits = image.Bps();
  if (!Create(bits, bits == image.Bps())) return nullptr;
  const uint8_t* p = image.GetPtr();
  const int64_t width = image.Width();
  const int64_t pitch = image.LinePitch();
  // Without data or a counting mode the result is the cleared counters, not null.
  if (!p || width <= 0 || m_Counter == Counter::Nothing) return m_Counts.get();
  uint32_t* counts = m_Counts.get();
  // Bytes beyond 2^bits - 1 are never counted, so a narrow histogram cannot be overrun.
  const uint32_t limit = (uint32_t{1} << m_Bits) - 1;
  // Never past a line's end, whatever the depth the counting assumes.
  const int64_t samples = std::min(width, m_Counter == Counter::Bytes ? pitch : pitch / 2);
  // With words, a pitch of 150 bytes limits a line to 75 samples even if the width says 100.
  for (int64_t y = image.Height() - 1; y >= 0; --y) {
    const uint8_t* line = p + y * pitch;
    if (m_Counter == Counter::Bytes) {
      for (int64_t x = 0; x < samples; ++x) {
        if (line[x] <= limit) ++counts[line[x]];
      }
    } else {
      for (int64_t x = 0; x < samples; ++x) {
        uint16_t sample;
        // memcpy because a line need not start at an even address. The mask keeps the index below
        // the 4096 counters.
        std::memcpy(&sample, line + 2 * x, 2);
        ++counts[sample & 0x0FFF];
      }
    }
  }
  return counts;
}

bool CHistogram::Dump(const char* path) const {
  if (!m_Counts) return false;
  CFileObj file;
  file.SetCreateAlways();
  if (!file.OpenPath(path)) return false;
  std::string text;
  text.reserve(Size() * 8);
  // Enough for the longest int, 11 characters, with newline and terminator.
  char line[16];
  for (size_t i = 0; i < Size(); ++i) {
    const int n = std::snprintf(line, sizeof line, "%d\n", static_cast<int>(m_Counts[i]));
    text.append(line, static_cast<size_t>(n));
  }
  return file.Write(text.data(), static_cast<platform::DWORD>(text.size())) == text.size();
}
