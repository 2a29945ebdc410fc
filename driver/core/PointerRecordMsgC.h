#pragma once
// A page item (tag 2169) that owns the record its value points to. The record lives as long as the
// item unless a taker releases it, so an item that is dropped on its way frees its record.

#include <cstdint>

#include "driver/OxaClassLib/Tip.h"
#include "framework/queue/SDKMsgC.h"

class PointerRecordMsgC : public SDKMsgTagLongC {
 public:
  // Hands the record over; the caller owns the address returned and the value no longer names a
  // live record.
  virtual intptr_t ReleaseRecord() = 0;

 protected:
  explicit PointerRecordMsgC(const void* record)
      : SDKMsgTagLongC(TAG_VORN_DRIVER_POINTERTAG, reinterpret_cast<intptr_t>(record)) {}
};
