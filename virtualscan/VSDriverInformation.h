#pragma once
// What the driver hands the virtual scanner library: three device callbacks, their context (the
// driver) and the largest data transfer. The library copies the record. The callback and context
// words are pointer-wide on this platform.

#include <cstdint>

using VSWriteCallback = int32_t (*)(const uint8_t* cdb, const uint8_t* data, uint32_t length, void* context);
using VSReadCallback = int32_t (*)(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context);
using VSNoDataCallback = int32_t (*)(const uint8_t* cdb, uint32_t cdbLength, void* context);
// The library's error notice: (error code, the user word given with it).
using VSNotifyCallback = int32_t (*)(int32_t code, void* user);

struct VSDriverInformation {
  VSWriteCallback write;
  VSReadCallback read;
  VSNoDataCallback noData;
  void* context;
  uint32_t maxTransferBytes;
};
