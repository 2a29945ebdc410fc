#include "driver/core/ColorSpace.h"

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/SharedFilesLoader.h"

DialogColorLibrary::DialogColorLibrary() : m_Module(LoadSharedFilesDll("derizi.dll")) {
  if (!m_Module.Loaded()) return;
  m_RGBtoHSV = m_Module.Resolve<RGBtoHSVFn>("ColorRGBtoHSV");
  m_HSVtoRGB = m_Module.Resolve<HSVtoRGBFn>("ColorHSVtoRGB");
}

void DialogColorLibrary::RGBtoHSV(uint32_t colour, int32_t& hue, int32_t& saturation, int32_t& value) const {
  if (!m_RGBtoHSV) OXA_THROW(kErrColorConversionMissing);
  m_RGBtoHSV(colour, &hue, &saturation, &value);
}

uint32_t DialogColorLibrary::HSVtoRGB(int32_t hue, int32_t saturation, int32_t value) const {
  if (!m_HSVtoRGB) OXA_THROW(kErrColorConversionMissing);
  return m_HSVtoRGB(hue, saturation, value);
}

const DialogColorLibrary& DialogLibrary() {
  static const DialogColorLibrary library;
  return library;
}

void CallColorRGBtoHSV(uint32_t colour, int32_t& hue, int32_t& saturation, int32_t& value) {
  DialogLibrary().RGBtoHSV(colour, hue, saturation, value);
}

uint32_t CallColorHSVtoRGB(int32_t hue, int32_t saturation, int32_t value) {
  return DialogLibrary().HSVtoRGB(hue, saturation, value);
}
