#pragma once
// The sheet's extra images (the multi-scan list): the rules that need no device, so that they can
// be checked on their own. OxaDriverC::MultiScanMain applies them to the kept sheet.

#include <cstdint>
#include <functional>

#include "driver/imagelibs/MultiScanParam.h"

// A barcode request's conditions from the settings file's "Options" section. `read` gives a key's
// value or the default it is handed; `hueToRgb` turns a hue into the drop-out colour at full
// saturation and value (the dialog library's conversion; it throws -4538 when that is missing).
using SettingReader = std::function<int32_t(const char* key, int32_t fallback)>;
using HueToRgb = std::function<uint32_t(int32_t hue)>;
void ApplyBarcodeOverrides(MultiScanParam& param, const SettingReader& read, const HueToRgb& hueToRgb);

// The detected patch codes after which the sheet yields no extra images (the sheet is a separator).
bool PatchCodeStopsMultiScan(int32_t code);

// Bytes of the one blank line of an image `width` pixels wide: whole 32-bit words of a bi-level
// line, or whole groups of four pixels of each sample otherwise.
uint32_t BlankLineBytes(int32_t width, int32_t bitsPerSample, int32_t samplesPerPixel);

// Keeps the side flag of the page flow through a re-scan of the other side.
class SideFlagGuardC {
 public:
  explicit SideFlagGuardC(bool& front) : m_Front(front), m_Saved(front) {}
  ~SideFlagGuardC() { m_Front = m_Saved; }
  bool Saved() const { return m_Saved; }
  SideFlagGuardC(const SideFlagGuardC&) = delete;
  SideFlagGuardC& operator=(const SideFlagGuardC&) = delete;

 private:
  bool& m_Front;
  bool m_Saved;
};
