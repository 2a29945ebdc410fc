#pragma once
// COxaEraseBackPage: removes show-through of the back page from 24-bit pieces, in place, through
// the library's "EraseBackPage". It keeps no state between pieces.

#include <cstdint>

#include "virtualscan/imagelib/OxaLibrary.h"

class COxaEraseBackPage : public CRorUzBase {
 public:
  // The record's size word, the erase setting and the chroma level (the filter passes 12, 4, 30).
  explicit COxaEraseBackPage(uint32_t size = sizeof(RorUzEraseBackPageRecord), uint32_t setting = 4,
                             uint32_t level = 30);

  bool BindFunctions() override;

  bool Init(uint32_t setting);
  bool Erase(COxaImageRaster& image);

  const RorUzEraseBackPageRecord& Record() const { return m_Record; }

 private:
  RorUzEraseBackPageFn* m_EraseBackPage = nullptr;
  RorUzEraseBackPageRecord m_Record{};
};
