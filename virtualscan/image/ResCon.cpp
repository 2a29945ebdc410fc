/*
 * Scales an image one source line at a time, following a stretch map across and another down.
 * Enlarging runs the line kernel once and copies its result; reducing gathers lines into a band
 * and writes one averaged line when the vertical map closes it. Bands of 1-bit lines use word-wise
 * counters when the plan is ready, otherwise the same sums as gray. SetFormat has to come before
 * SetXRatio, because the arrays and the kernel are chosen for the mode.
 */
#include "virtualscan/image/ResCon.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/RegistryValues.h"

namespace {

uint32_t SamplesPerPixel(uint32_t mode) { return mode == RESCON_COLOR ? 3 : 1; }

}  // namespace

COxaResCon::COxaResCon() { m_FilterKey.OpenExisting(VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle())); }

void COxaResCon::SetOutputBuffer(uint8_t* output, size_t bytes) {
  m_Output = output;
  m_Room = output ? bytes : 0;
}

bool COxaResCon::NextOutputLine() {
  // The step is the Sync, not the line's own bytes, so a buffer whose last line lacks its padding
  // is refused.
  if (!m_Output || m_Sync > m_Room) return false;
  m_Output += m_Sync;
  m_Room -= m_Sync;
  return true;
}

size_t COxaResCon::DstLineBytes() const {
  return m_Mode == RESCON_BINARY ? (size_t{m_DstWidth} + 7) / 8 : size_t{m_DstWidth} * SamplesPerPixel(m_Mode);
}

bool COxaResCon::HasRoomForLine() const {
  return m_Output && std::max<size_t>(DstLineBytes(), m_Sync) <= m_Room;
}

bool COxaResCon::SetFormat(uint32_t bps, uint32_t spp) {
  uint32_t mode;
  if (bps == 8 && spp == 3) {
    mode = RESCON_COLOR;
  } else if (bps == 8 && spp == 1) {
    mode = RESCON_GRAY;
  } else if (bps == 1 && spp == 1) {
    mode = RESCON_BINARY;
  } else {
    return false;
  }
  // The kernel and the band arrays were made for the old format.
  if (mode != m_Mode) {
    // Without a kernel every WriteLine returns -1, so SetXRatio must be called again after a
    // change of mode.
    m_Kernel = nullptr;
    m_BinPlan.Clear();
    m_BinVoteReady = false;
  }
  m_Mode = mode;
  return true;
}

bool COxaResCon::SetXRatio(uint32_t dstWidth, uint32_t srcWidth) {
  Log().Write("COxaResCon::SetXRatio(%d, %d)", static_cast<int>(dstWidth), static_cast<int>(srcWidth));
  if (dstWidth < 1 || srcWidth < 1) return false;
  m_DstWidth = dstWidth;
  m_SrcWidth = srcWidth;
  m_Kernel = nullptr;
  const size_t k = SamplesPerPixel(m_Mode);
  try {
    // Clearing the sums and counts also drops whatever the plain path had gathered for an open
    // band. Colour needs three sums for each destination pixel.
    m_Sums.assign(k * dstWidth, 0);
    m_Counts.assign(k * dstWidth + 1, 0);
    m_XMap.assign(k * srcWidth, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  MakeStretchMap(srcWidth, m_XMap.data(), dstWidth);

  // A non-zero value keeps the two-thirds kernels out and leaves the choice to the general ones
  // below.
  const bool cancelled = ReadVsRegistryValue(m_FilterKey, VsRegistryKey::Filter, "CancelNewResCon") != 0;
  if (!cancelled && IsTwoThirdsRatio(dstWidth, srcWidth) && CanRunTwoThirds(dstWidth, srcWidth)) {
    if (m_Mode == RESCON_GRAY) {
      m_Kernel = StretchFix2_3Data;
      Log().WriteLine("COxaResCon::SetXRatio StretchFix2_3Data was selected.");
    } else if (m_Mode == RESCON_COLOR) {
      m_Kernel = StretchFix2_3RGBData;
      Log().WriteLine("COxaResCon::SetXRatio StretchFix2_3RGBData was selected.");
    }
  }
  // Reached by 1-bit lines at any ratio, and by gray and colour when no two-thirds kernel was
  // taken.
  if (!m_Kernel) {
    switch (m_Mode) {
      case RESCON_BINARY:
        m_Kernel = StretchBinData;
        Log().WriteLine("COxaResCon::SetXRatio StretchBinData was selected.");
        break;
      case RESCON_GRAY:
        m_Kernel = StretchData;
        Log().WriteLine("COxaResCon::SetXRatio StretchData was selected.");
        break;
      case RESCON_COLOR:
        m_Kernel = StretchRGBData;
        Log().WriteLine("COxaResCon::SetXRatio StretchRGBData was selected.");
        break;
    }
  }
  if (m_Mode == RESCON_BINARY) {
    m_BinPlan.Build(m_XMap.data(), srcWidth, dstWidth);
  } else {
    m_BinPlan.Clear();
  }
  PrepareBinary();
  return m_Kernel != nullptr;
}

// Needs both the width plan and the vertical map, which may be set in either order, so both
// setters call it. With no vertical map yet it sizes the counters for one line.
void COxaResCon::PrepareBinary() {
  m_BinVoteReady = false;
  if (!BinaryFast()) return;
  // The counters are sized for the longest band; an owner that restarts mid-band makes them grow.
  uint32_t longest = 1, band = 0;
  // A non-zero entry closes a band: the map 0, 0, 1, 0, 1 has bands of 3 and 2 lines, so the
  // counters are made for 3.
  for (int32_t v : m_YMap) {
    ++band;
    if (v != 0) {
      longest = std::max(longest, band);
      band = 0;
    }
  }
  m_BinVoteReady = m_BinVote.Reset(m_BinPlan, std::max(longest, band));
}

bool COxaResCon::SetYRatio(uint32_t dstLength, uint32_t srcLength) {
  Log().Write("COxaResCon::SetYRatio(%d, %d)", static_cast<int>(dstLength), static_cast<int>(srcLength));
  if (dstLength < 1 || srcLength < 1) return false;
  try {
    m_YMap.assign(srcLength, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_DstLength = dstLength;
  m_SrcLength = srcLength;
  MakeStretchMap(srcLength, m_YMap.data(), dstLength);
  // An open band keeps its counters.
  if (!m_BinVoteReady || m_BinVote.Lines() == 0) PrepareBinary();
  return true;
}

int COxaResCon::WriteLine(const uint8_t* src, uint32_t srcWidth) {
  // Equal lengths take the enlarging path, which does no averaging between lines.
  return m_DstLength < m_SrcLength ? WriteReductLine(src, srcWidth) : WriteExpandLine(src, srcWidth);
}

int COxaResCon::WriteExpandLine(const uint8_t* src, uint32_t srcWidth) {
  if (!m_Output || !m_Kernel || !src || srcWidth != m_SrcWidth) return -1;
  int written = 0;
  // A 0 entry, or a line beyond the map, writes nothing but is still counted in m_SrcLine.
  const int32_t v = m_SrcLine < m_YMap.size() ? m_YMap[m_SrcLine] : 0;
  if (v != 0) {
    if (!HasRoomForLine()) return -1;
    uint8_t* first = m_Output;
    if (m_Kernel == StretchBinData && BinaryFast()) {
      m_BinPlan.Stretch(first, src);
    } else {
      m_Kernel(first, m_DstWidth, src, m_SrcWidth, m_XMap.data());
    }
    const size_t copy = std::max<size_t>(DstLineBytes(), m_Sync);
    // The first copy came from the kernel, so only v - 1 are made here; an entry of 3 writes one
    // line and copies it twice.
    for (int32_t k = 1; k < v; ++k) {
      if (!NextOutputLine() || !HasRoomForLine()) return -1;
      std::memmove(m_Output, first, copy);
    }
    if (!NextOutputLine()) return -1;
    written = v;
  }
  ++m_SrcLine;
  return written;
}

// Adds one source line to the band's sums. Map entries of 0 collect pixels into a run that the
// next non-zero entry closes into one destination pixel; a non-zero entry with no run open adds
// its pixel to v destination pixels. With the map 0, 0, 1, gray 10, 20, 60 adds 90 to the sum and
// 3 to the count. Counts grow with every line, so WriteBand divides by all pixels of the band.
void COxaResCon::AddToBand(const uint8_t* src) {
  const int32_t* map = m_XMap.data();
  uint64_t* sums = m_Sums.data();
  uint64_t* counts = m_Counts.data();
  uint32_t o = 0;
  if (m_Mode == RESCON_COLOR) {
    uint32_t runR = 0, runG = 0, runB = 0, runLength = 0;
    for (uint32_t j = 0; j < m_SrcWidth; ++j, src += 3) {
      const int32_t v = map[j];
      if (v == 0) {
        runR += src[0];
        runG += src[1];
        runB += src[2];
        ++runLength;
      } else if (runLength) {
        sums[3 * o] += runR + src[0];
        sums[3 * o + 1] += runG + src[1];
        sums[3 * o + 2] += runB + src[2];
        // The closing pixel belongs to the run, hence the + 1. One count serves all three
        // channels.
        counts[o++] += runLength + 1;
        runR = runG = runB = runLength = 0;
      } else {
        for (int32_t k = 0; k < v; ++k, ++o) {
          sums[3 * o] += src[0];
          sums[3 * o + 1] += src[1];
          sums[3 * o + 2] += src[2];
          counts[o] += 1;
        }
      }
    }
    return;
  }
  const bool binary = m_Mode == RESCON_BINARY;
  uint32_t runSum = 0, runLength = 0;
  for (uint32_t j = 0; j < m_SrcWidth; ++j) {
    const int32_t v = map[j];
    // The leftmost pixel is the top bit of its byte: j = 10 reads bit 5 of byte 1.
    const uint32_t p = binary ? (src[j >> 3] >> (7 - (j & 7))) & 1u : src[j];
    if (v == 0) {
      runSum += p;
      ++runLength;
    } else if (runLength) {
      sums[o] += runSum + p;
      counts[o++] += runLength + 1;
      runSum = runLength = 0;
    } else {
      for (int32_t k = 0; k < v; ++k, ++o) {
        sums[o] += p;
        counts[o] += 1;
      }
    }
  }
}

void COxaResCon::WriteBand(uint8_t* dst) const {
  const uint64_t* sums = m_Sums.data();
  const uint64_t* counts = m_Counts.data();
  switch (m_Mode) {
    case RESCON_COLOR:
      // A count of 0 marks the first destination pixel the map did not reach; stopping there also
      // avoids a division by zero.
      for (uint32_t o = 0; o < m_DstWidth && counts[o]; ++o, dst += 3) {
        dst[0] = static_cast<uint8_t>(sums[3 * o] / counts[o]);
        dst[1] = static_cast<uint8_t>(sums[3 * o + 1] / counts[o]);
        dst[2] = static_cast<uint8_t>(sums[3 * o + 2] / counts[o]);
      }
      break;
    case RESCON_GRAY:
      for (uint32_t o = 0; o < m_DstWidth && counts[o]; ++o) dst[o] = static_cast<uint8_t>(sums[o] / counts[o]);
      break;
    case RESCON_BINARY:
      // A destination pixel of a band is set when more than half of its source pixels are set.
      std::memset(dst, 0, DstLineBytes());
      for (uint32_t o = 0; o < m_DstWidth && counts[o]; ++o) {
        // A tie stays clear: 2 set pixels of 4 give 4 > 4, which is false, while 3 of 4 give 6 >
        // 4.
        if (2 * sums[o] > counts[o]) dst[o >> 3] |= static_cast<uint8_t>(0x80u >> (o & 7));
      }
      break;
  }
}

int COxaResCon::WriteReductLine(const uint8_t* src, uint32_t srcWidth) {
  if (!m_Output || !m_Kernel || !src || srcWidth != m_SrcWidth) return -1;
  // Surplus lines are logged and ignored with 0, not -1, and m_SrcLine stays put.
  if (m_SrcLine >= m_YMap.size()) {
    Log().WriteLine("WriteReductLine detects overrun error.");
    return 0;
  }
  const bool fastBand = BinaryFast() && m_BinVoteReady;
  if (fastBand) {
    if (!m_BinVote.AddLine(m_BinPlan, src)) return -1;
  } else {
    AddToBand(src);
  }
  ++m_BandLines;
  // The band stays open, so no output room is needed until its last line.
  if (m_YMap[m_SrcLine] == 0) {
    ++m_SrcLine;
    return 0;
  }
  if (!HasRoomForLine()) return -1;
  if (fastBand) {
    m_BinVote.WriteBand(m_BinPlan, m_Output);
  } else {
    WriteBand(m_Output);
  }
  m_BandLines = 0;
  if (!NextOutputLine()) return -1;
  // The plain sums must start the next band from zero, or its average would include this one's
  // lines.
  if (!fastBand) {
    std::fill(m_Sums.begin(), m_Sums.end(), 0);
    std::fill(m_Counts.begin(), m_Counts.end(), 0);
  }
  ++m_SrcLine;
  return 1;
}
