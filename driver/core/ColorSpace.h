#pragma once
// Colour-space conversion for the colour lattice through the maker's dialog library "derizi.dll"
// (its exports and their ranges: makerlibs/derizi/ColorConversion.h). The library is loaded at
// its first use, by the shared-files loader, and kept until the last driver closes; a missing
// library or export is -4538 at each call.

#include <cstdint>

#include "makerlibs/derizi/ColorConversion.h"
#include "platform/library/Library.h"

// The dialog library or its colour export is missing.
inline constexpr int32_t kErrColorConversionMissing = -4538;

class DialogColorLibrary {
 public:
  DialogColorLibrary();
  DialogColorLibrary(const DialogColorLibrary&) = delete;
  DialogColorLibrary& operator=(const DialogColorLibrary&) = delete;

  // colour 0x00BBGGRR -> hue 0..359, saturation and value 0..255.
  void RGBtoHSV(uint32_t colour, int32_t& hue, int32_t& saturation, int32_t& value) const;
  uint32_t HSVtoRGB(int32_t hue, int32_t saturation, int32_t value) const;

 private:
  using RGBtoHSVFn = decltype(ColorRGBtoHSV);
  using HSVtoRGBFn = decltype(ColorHSVtoRGB);

  platform::library::Library m_Module;
  RGBtoHSVFn* m_RGBtoHSV = nullptr;
  HSVtoRGBFn* m_HSVtoRGB = nullptr;
};

// The process's dialog library, loaded at its first use; valid until FreeDialogLibrary.
const DialogColorLibrary& DialogLibrary();
// Lets go of the library, as the last driver's close does; the next use loads it again.
void FreeDialogLibrary();

void CallColorRGBtoHSV(uint32_t colour, int32_t& hue, int32_t& saturation, int32_t& value);
uint32_t CallColorHSVtoRGB(int32_t hue, int32_t saturation, int32_t value);
