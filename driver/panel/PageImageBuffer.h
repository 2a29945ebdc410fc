#pragma once
// The pre-scan's tools over a page buffer: the scope of a filter run, and the tone map that shows
// a buffered page at other brightness and contrast than the device read it with.

#include <array>
#include <cstdint>

#include "driver/OxaClassLib/Tip.h"

class CImageInfo;
class CLargeBuffer;
class OxaDriverC;

// BeginFilterProcess when made, EndFilterProcess when it ends, also when a filter throws.
class FilterProcessScopeC {
 public:
  FilterProcessScopeC(OxaDriverC& driver, CTIP* tip);
  ~FilterProcessScopeC();
  FilterProcessScopeC(const FilterProcessScopeC&) = delete;
  FilterProcessScopeC& operator=(const FilterProcessScopeC&) = delete;

 private:
  OxaDriverC& m_Driver;
};

// The map of 8-bit samples from the levels a page was read with to the levels the user asks for
// (brightness 1..255, 128 the middle; contrast 1..7, 4 the middle): a brightness step moves every
// level by one, a contrast step steepens the slope about the middle by a quarter.
class ToneMapC {
 public:
  ToneMapC(int32_t brightnessStep, int32_t contrastStep, bool whiteIsZero);
  // Nothing to change.
  bool IsIdentity() const { return m_Identity; }
  void Apply(uint8_t* samples, size_t count) const;
  // Every sample of an 8-bit image, line by line.
  void Apply(CImageInfo& image) const;
  // Every byte of an uncompressed 8-bit page in the buffer, in place, in whole blocks; false when
  // the buffer cannot be read or written back.
  bool Apply(CLargeBuffer& buffer) const;
  uint8_t operator[](uint8_t level) const { return m_Table[level]; }

 private:
  std::array<uint8_t, 256> m_Table{};
  bool m_Identity = true;
};

// Whether the tone map can work on a page buffered with these parameters: uncompressed samples of
// eight bits.
bool CanToneBufferedPage(const TIP& page);
