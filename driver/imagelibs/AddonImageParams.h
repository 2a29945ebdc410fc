#pragma once
// AddonImageParams: the imprint and add-on layout record (type 2 of tag 2169) that the member block
// and the pre-scan code keep and that a page may carry to the filter thread. A fresh record is all
// zero, both resolutions included (0/0: not known yet), with the type word 2; its owners fill the
// rest. Word order as the trace of the tag's records lists it.

#include <cstdint>

#include "framework/values/SDKRatC.h"

struct AddonImageParams {
  static constexpr int32_t kType = 2;
  static constexpr int kAddStringChars = 100;

  AddonImageParams() = default;

  int32_t Type = kType;
  SDKRatC XResolution = SDKRatC::Raw(0, 0);
  SDKRatC YResolution = SDKRatC::Raw(0, 0);
  int32_t lScannerOffsetX = 0;
  int32_t lScannerOffsetY = 0;
  int32_t lPaperOffsetX = 0;
  int32_t lPaperOffsetY = 0;
  int32_t lEndorserAddonType = 0;
  int32_t lDocumentOrientation = 0;
  int32_t lEndorserOrientation = 0;
  int32_t lEndorserCharacterOrder = 0;
  int32_t lFont = 0;
  int32_t bEndorserSmallFont = 0;  // a byte in a 32-bit slot
  int32_t iEndorserFontSize = 0;
  int32_t iEndorserFontResolution = 0;
  char stAddString[kAddStringChars] = {};
  uint32_t dwColor = 0;
  void* pImage = nullptr;  // borrowed: the owner's imprint image
  int32_t lPaperBitMapOffsetX = 0;
  int32_t lPaperBitMapOffsetY = 0;
};

// Frees a record of type 2 that a page handed over (null allowed).
inline void ReleaseAddonImageParams(void* record) { delete static_cast<AddonImageParams*>(record); }
