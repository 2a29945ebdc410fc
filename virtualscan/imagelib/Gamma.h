#pragma once
// COxaGamma: tone curves, built by the library's "GetGammaData" or written by the caller, applied
// in place by "GammaFuncEx": one table for an 8-bit image, red, green and blue tables for a 24-bit
// one.

#include <cstdint>

#include "virtualscan/imagelib/OxaLibrary.h"

class COxaGamma : public CRorUzBase {
 public:
  explicit COxaGamma(uint32_t levels = 256);

  // Loads and binds, and clears the ready flag.
  bool Initialize() override;
  bool BindFunctions() override;

  // Bits per pixel 24 or 8 (anything else fails without a library call), and at least 256 levels
  // (the library reads a full 8-bit table); kind RorUzGammaKind;
  // brightness offset -128..127; contrast level 1..7.
  bool SetUp(uint32_t bitsPerPixel, uint32_t kind, int32_t brightnessOffset, uint32_t contrastLevel);
  // Channel 0 (red, or gray), 1 (green), 2 (blue): the table to write, Levels() bytes; null when the
  // object is not set up for that channel.
  uint8_t* Table(uint32_t channel);
  uint32_t Levels() const { return m_Levels; }
  bool Apply(COxaImageRaster& image);
  // For the next page: tables dropped, the ready flag kept.
  void Reset();

  bool IsReady() const { return m_Ready; }
  void SetReady(bool ready) { m_Ready = ready; }
  const RorUzGammaRecord& Record() const { return m_Record; }
  uint32_t TableBytes() const { return m_Tables.GetSize(); }

 private:
  RorUzGetGammaDataFn* m_GetGammaData = nullptr;
  RorUzGammaFuncExFn* m_GammaFuncEx = nullptr;
  RorUzGammaRecord m_Record{};
  COxaImageRaster m_Tables;
  uint32_t m_Levels;
  uint32_t m_Channels = 0;
  bool m_Ready = false;
};
