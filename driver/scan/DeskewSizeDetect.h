#pragma once
// The device's deskew result of a page: READ data type 0x80, identification 100, answers 40 bytes of
// big-endian 32-bit values: the corners left-top, right-top, left-bottom, right-bottom (x, y each)
// and the slant vector (x, y), in pixels of the device's image.
//
//   byte 0 0x28 READ; 1 LUN (bits 5-7); 2 0x80 TransferDataType; 3 reserved;
//   4-5 TransferIdentification (100); 6-8 TransferLength (40); 9 reserved

#include <array>
#include <cstdint>
#include <memory>

#include "driver/OxaClassLib/DeskewInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/PointerRecordMsgC.h"
#include "framework/queue/SDKMsgC.h"

inline constexpr uint8_t kDeskewDataType = 0x80;
inline constexpr uint16_t kDeskewIdentification = 100;
inline constexpr uint32_t kDeskewDataLength = 40;

std::array<uint8_t, 10> DeskewSizeDetectCdb();

// The 40 bytes into a record (valid, corners, slant); the resolution is the caller's.
DESKEW_INFO ParseDeskewSizeDetectData(const uint8_t (&data)[kDeskewDataLength]);

// A page item (tag 2169) that carries a deskew record and owns it: its value is the record's
// address for as long as the item lives.
class DeskewInfoMsgC final : public PointerRecordMsgC {
 public:
  explicit DeskewInfoMsgC(std::unique_ptr<DESKEW_INFO> info) : PointerRecordMsgC(info.get()), m_Info(std::move(info)) {}
  std::unique_ptr<SDKMsgC> Clone() const override;
  const DESKEW_INFO* Info() const { return m_Info.get(); }
  intptr_t ReleaseRecord() override { return reinterpret_cast<intptr_t>(m_Info.release()); }

 private:
  std::unique_ptr<DESKEW_INFO> m_Info;
};
