#pragma once
// The shading correction: each sensor element's black level and white response from the page's
// calibration lines, in fixed point with gain tables.
//
// Tables hold 16-bit elements (bytes widen, 12-bit lines arrive unpacked). A table is brought to
// the image's resolution when its data is set: ratio 1/n keeps every n-th element, 2/n element 0
// and n/2 of every group of n, 1/1 all; any other ratio is refused (-4433), and a table that ends
// up shorter than the image's line is refused when the correction runs, so the correction never
// reads past a table.
//
// Correction per sample (b black, w white, p pixel): d = max(w - b, 0), e = max(p - b, 0);
//   8-bit:  e < d ? min(255, gain[d] x e / 256) : 255 (gain: the white table's, or 65280 / d);
//   12-bit: values of 12 bits; with a light curve d = curve x d / 4096; e < d and
//           gain[d] x e / 4096 <= 4095 ? that : 4095;
//   16-bit: as 12-bit (12 significant bits in 16-bit words) with rounding: (e x gain[d] + 2048) /
//           4096 and (d x curve + 2048) / 4096.
// Three samples per pixel (8-bit): channel k uses white table k and the black line's k-th plane
// (elements k x width ..).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CImageInfo;

class CShadingTable {
 public:
  // The gain table for a white target T: 256 entries below 1024, else 4096; entry i = ceil(T x n / i).
  void SetTarget(int32_t target);
  void SetRatio(int32_t numerator, int32_t denominator);
  void SetData(const std::vector<uint16_t>& data, const std::vector<uint16_t>& curve);
  void Fill(uint16_t value, size_t count);
  // A curve already at the image's resolution.
  void SetCurve(std::vector<uint16_t> curve) { m_Curve = std::move(curve); }

  const std::vector<uint16_t>& Data() const { return m_Data; }
  std::vector<uint16_t>& Data() { return m_Data; }
  const std::vector<uint16_t>& Curve() const { return m_Curve; }
  const std::vector<uint32_t>& Gain() const { return m_Gain; }

 private:
  std::vector<uint16_t> Resample(const std::vector<uint16_t>& in) const;

  std::vector<uint16_t> m_Data;
  std::vector<uint16_t> m_Curve;
  std::vector<uint32_t> m_Gain;
  int32_t m_Numerator = 1;
  int32_t m_Denominator = 1;
};

class CShading {
 public:
  // A zero target makes no table.
  CShading(int32_t mainTarget, int32_t target1, int32_t target2, int32_t target3);

  // The image's width and bits (8, 12 or 16), its samples, and the table-to-image ratio.
  void Configure(int32_t width, int32_t bits, int32_t samples, int32_t numerator, int32_t denominator);
  CShadingTable& Black() { return m_Black; }
  CShadingTable& Main() { return m_Main; }
  // Null for a table not made.
  CShadingTable* Channel(int32_t k) { return m_Channels[k].get(); }
  // The light curve's first entry for the next line and its entry count (-1: no curve).
  void SetCurveIndex(int32_t index, int32_t count);

  // Corrects every line of the image in place; -4433 for a form it does not handle or tables
  // shorter than a line.
  void Correct(CImageInfo& image);

 private:
  void CorrectGray8(uint8_t* line, int32_t count, size_t step, const uint16_t* black, const CShadingTable& white);
  void CorrectDeep(uint16_t* line, const uint16_t* black, const uint16_t* white, const uint32_t* gain, bool round,
                   int32_t curve);

  CShadingTable m_Black;
  CShadingTable m_Main;
  std::array<std::unique_ptr<CShadingTable>, 3> m_Channels;
  int32_t m_Width = 0;
  int32_t m_Bits = 8;
  int32_t m_Samples = 1;
  int32_t m_CurveIndex = -1;
  int32_t m_CurveCount = 0;
};
