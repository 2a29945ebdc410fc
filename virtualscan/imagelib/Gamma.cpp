/*
 * Builds tone tables in one buffer and runs images through them. SetUp lays the channels end to
 * end and points the record at them, Table lets the caller overwrite one, and Apply uses whatever
 * they then hold. Apply goes by m_Channels, not by the ready flag.
 */
#include "virtualscan/imagelib/Gamma.h"

COxaGamma::COxaGamma(uint32_t levels) : m_Levels(levels) { m_Record.Size = sizeof m_Record; }

bool COxaGamma::Initialize() {
  m_Ready = false;
  return CRorUzBase::Initialize();
}

bool COxaGamma::BindFunctions() {
  m_GetGammaData = Resolve<RorUzGetGammaDataFn>("GetGammaData");
  m_GammaFuncEx = Resolve<RorUzGammaFuncExFn>("GammaFuncEx");
  return m_GetGammaData != nullptr && m_GammaFuncEx != nullptr;
}

bool COxaGamma::SetUp(uint32_t bitsPerPixel, uint32_t kind, int32_t brightnessOffset, uint32_t contrastLevel) {
  if (bitsPerPixel != 24 && bitsPerPixel != 8) return false;
  if (m_GetGammaData == nullptr || m_Levels < 256 || m_Levels > 0x10000) return false;
  const uint32_t channels = bitsPerPixel / 8;
  if (!m_Tables.SetSize(m_Levels * channels)) return false;
  uint8_t* bytes = m_Tables.GetBuffer();
  // Starts as a straight ramp: with 256 levels, green begins at byte 256 and blue at 512, and the
  // cast to 8 bits brings each back to 0.
  for (uint32_t i = 0; i < m_Levels * channels; ++i) bytes[i] = static_cast<uint8_t>(i);
  m_Channels = channels;
  m_Record.Size = sizeof m_Record;
  m_Record.Red = bytes;
  m_Record.Green = channels == 3 ? bytes + m_Levels : nullptr;
  m_Record.Blue = channels == 3 ? bytes + 2 * m_Levels : nullptr;
  for (uint32_t c = 0; c < channels; ++c) {
    m_GetGammaData(bytes + c * m_Levels, m_Levels, bitsPerPixel, kind, brightnessOffset, contrastLevel);
  }
  m_Ready = true;
  return true;
}

uint8_t* COxaGamma::Table(uint32_t channel) {
  if (channel >= m_Channels || m_Tables.GetSize() == 0) return nullptr;
  return m_Tables.GetBuffer() + channel * m_Levels;
}

bool COxaGamma::Apply(COxaImageRaster& image) {
  // Without tables the image passes unchanged and counts as done.
  if (m_GammaFuncEx == nullptr || m_Channels == 0 || image.GetSize() == 0) return true;
  RorUzImageInfo dst = LibraryImageInfo(image);
  const RorUzImageInfo src = dst;
  m_GammaFuncEx(&dst, &src, &m_Record);
  return true;
}

void COxaGamma::Reset() {
  // Clears the record's pointers before the buffer they point into is emptied.
  m_Record = RorUzGammaRecord{};
  m_Record.Size = sizeof m_Record;
  m_Tables.SetSize(0);
  m_Channels = 0;
}
