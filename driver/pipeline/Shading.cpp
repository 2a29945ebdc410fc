/*
 * Evens out the brightness of scanned lines by subtracting a black level per pixel and stretching
 * the rest to the white level through a gain table. Targets build the gains, Configure sets the
 * geometry and the table ratio, and the tables are then filled before Correct works on the image
 * in place. Ratios must be set before SetData, which resamples only once, as the data comes in.
 * The curve position lives in the object and carries over from one Correct call to the next.
 */
#include "driver/pipeline/Shading.h"

#include <algorithm>
#include <numeric>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/ClassLibTrace.h"

// Each gain is target x n / i rounded up, with n also the divisor used when correcting: target 255
// and i = 200 give 65280 / 200 = 326.4, stored as 327. Entry 0 stays 0.
void CShadingTable::SetTarget(int32_t target) {
  const uint32_t n = target < 1024 ? 256 : 4096;
  m_Gain.assign(n, 0);
  for (uint32_t i = 1; i < n; ++i) m_Gain[i] = static_cast<uint32_t>((uint64_t{uint32_t(target)} * n + i - 1) / i);
}

void CShadingTable::SetRatio(int32_t numerator, int32_t denominator) {
  if (numerator <= 0 || denominator <= 0) OXA_THROW(-4433);
  const int32_t g = std::gcd(numerator, denominator);
  m_Numerator = numerator / g;
  m_Denominator = denominator / g;
  // Tables of a coarser resolution than the image's are not stretched.
  if (m_Numerator > 2) OXA_THROW(-4433);
}

// Takes the first entry of each group of m_Denominator, plus the middle one when the numerator is
// 2. At 1/3, ten entries give those at 0, 3 and 6; the incomplete last group is dropped. At 2/1
// each entry is doubled.
std::vector<uint16_t> CShadingTable::Resample(const std::vector<uint16_t>& in) const {
  if (m_Numerator == 1 && m_Denominator == 1) return in;
  const size_t n = static_cast<size_t>(m_Denominator);
  std::vector<uint16_t> out;
  out.reserve(in.size() / n * m_Numerator + 2);
  for (size_t g = 0; g + n <= in.size(); g += n) {
    out.push_back(in[g]);
    if (m_Numerator == 2) out.push_back(in[g + n / 2]);
  }
  return out;
}

void CShadingTable::SetData(const std::vector<uint16_t>& data, const std::vector<uint16_t>& curve) {
  m_Data = Resample(data);
  m_Curve = Resample(curve);
}

// The count is taken as final, without resampling, and clearing the curve switches off white
// scaling per line.
void CShadingTable::Fill(uint16_t value, size_t count) {
  m_Data.assign(count, value);
  m_Curve.clear();
}

CShading::CShading(int32_t mainTarget, int32_t target1, int32_t target2, int32_t target3) {
  if (mainTarget > 0) m_Main.SetTarget(mainTarget);
  const int32_t targets[3] = {target1, target2, target3};
  for (int32_t k = 0; k < 3; ++k) {
    // A channel without a positive target stays null, and Correct throws on a colour image that
    // lacks one.
    if (targets[k] <= 0) continue;
    m_Channels[k] = std::make_unique<CShadingTable>();
    m_Channels[k]->SetTarget(targets[k]);
  }
}

void CShading::Configure(int32_t width, int32_t bits, int32_t samples, int32_t numerator, int32_t denominator) {
  m_Width = width;
  m_Bits = bits;
  m_Samples = samples;
  m_Black.SetRatio(numerator, denominator);
  m_Main.SetRatio(numerator, denominator);
  for (auto& channel : m_Channels) {
    if (channel) channel->SetRatio(numerator, denominator);
  }
}

void CShading::SetCurveIndex(int32_t index, int32_t count) {
  m_CurveCount = count;
  // A start beyond the curve is held at its last entry.
  m_CurveIndex = count > 0 ? std::clamp(index, 0, count - 1) : -1;
}

namespace {

// The built-in gain of a white table without its own: 65280 / d.
const std::vector<uint32_t>& DefaultGain8() {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256, 0);
    for (uint32_t d = 1; d < 256; ++d) t[d] = 65280 / d;
    return t;
  }();
  return table;
}

}  // namespace

// With black 10, white 210 and pixel 110, d = 200 and e = 100; the built-in gain 326 gives 326 x
// 100 / 256 = 127. A pixel at or above white becomes 255, which also covers d = 0, so gain[0] is
// not used.
void CShading::CorrectGray8(uint8_t* line, int32_t count, size_t step, const uint16_t* black,
                            const CShadingTable& white) {
  const uint32_t* gain = white.Gain().size() == 256 ? white.Gain().data() : DefaultGain8().data();
  const uint16_t* w = white.Data().data();
  for (int32_t x = 0; x < count; ++x) {
    uint8_t& p = line[x * step];
    const int32_t b = std::min<int32_t>(black[x], 255);
    const int32_t d = std::max(std::min<int32_t>(w[x], 255) - b, 0);
    const int32_t e = std::max(p - b, 0);
    p = e < d ? static_cast<uint8_t>(std::min<uint32_t>(255, gain[d] * static_cast<uint32_t>(e) / 256)) : 255;
  }
}

// Works on the low 12 bits. The curve scales the white span in 4096ths, so 2048 turns d = 3000
// into 1500. For target 4095 that gain is 11183, and e = 750 comes out as 2048 with rounding or
// 2047 without.
void CShading::CorrectDeep(uint16_t* line, const uint16_t* black, const uint16_t* white, const uint32_t* gain,
                           bool round, int32_t curve) {
  for (int32_t x = 0; x < m_Width; ++x) {
    const int32_t b = black[x] & 0xFFF;
    const int32_t e = std::max((line[x] & 0xFFF) - b, 0);
    uint32_t d = static_cast<uint32_t>(std::max((white[x] & 0xFFF) - b, 0));
    if (curve >= 0) d = round ? (d * uint32_t(curve) + 2048) / 4096 : uint32_t(curve) * d / 4096;
    // A curve entry above 4096 can push d past the 4096-entry gain table, hence the cap.
    d = std::min<uint32_t>(d, 4095);
    uint32_t out = 4095;
    if (static_cast<uint32_t>(e) < d) {
      const uint64_t v = round ? (uint64_t{uint32_t(e)} * gain[d] + 2048) / 4096 : uint64_t{gain[d]} * uint32_t(e) / 4096;
      if (v <= 4095) out = static_cast<uint32_t>(v);
    }
    line[x] = static_cast<uint16_t>(out);
  }
}

void CShading::Correct(CImageInfo& image) {
  const int32_t width = image.Width();
  const int32_t spp = image.Spp();
  if (width != m_Width || spp != m_Samples || width <= 0) OXA_THROW(-4433);
  const size_t need = static_cast<size_t>(width);
  const int64_t pitch = image.LinePitch();
  uint8_t* base = image.GetPtr();
  if (!base || int64_t{pitch} * image.Height() > image.GetSize()) OXA_THROW(-4433);
  const uint16_t* black = m_Black.Data().data();
  if (m_Bits == 8 && image.Bps() == 8) {
    if (spp == 1) {
      if (m_Black.Data().size() < need || m_Main.Data().size() < need) OXA_THROW(-4433);
      for (int32_t y = 0; y < image.Height(); ++y) CorrectGray8(base + y * pitch, width, 1, black, m_Main);
      return;
    }
    if (spp != 3 || m_Black.Data().size() < 3 * need) OXA_THROW(-4433);
    for (int32_t k = 0; k < 3; ++k) {
      const CShadingTable* white = m_Channels[k].get();
      if (!white || white->Data().size() < need) OXA_THROW(-4433);
    }
    const bool planes = image.Order() == 1;
    for (int32_t y = 0; y < image.Height(); ++y) {
      uint8_t* line = base + y * pitch;
      for (int32_t k = 0; k < 3; ++k) {
        uint8_t* first = planes ? line + k * int64_t{image.Sync()} : line + k;
        // Black levels for colour lie in one table as three runs of width entries, one per sample,
        // whatever the order of the image.
        CorrectGray8(first, width, planes ? 1 : 3, black + k * need, *m_Channels[k]);
      }
    }
    return;
  }
  if ((m_Bits != 12 && m_Bits != 16) || image.Bps() != 16 || spp != 1) OXA_THROW(-4433);
  if (m_Black.Data().size() < need || m_Main.Data().size() < need || m_Main.Gain().size() != 4096) OXA_THROW(-4433);
  const std::vector<uint16_t>& curve = m_Main.Curve();
  for (int32_t y = 0; y < image.Height(); ++y) {
    int32_t entry = -1;
    if (m_CurveIndex >= 0 && !curve.empty()) {
      // The resampled curve may be shorter than m_CurveCount, so the read is held at its last
      // entry. Each line moves one entry on until the count is reached, letting a page in bands
      // continue where the last band stopped.
      entry = curve[std::min<size_t>(static_cast<size_t>(m_CurveIndex), curve.size() - 1)];
      if (m_CurveIndex + 1 < m_CurveCount) ++m_CurveIndex;
    }
    CorrectDeep(reinterpret_cast<uint16_t*>(base + y * pitch), black, m_Main.Data().data(), m_Main.Gain().data(),
                m_Bits == 16, entry);
  }
}
