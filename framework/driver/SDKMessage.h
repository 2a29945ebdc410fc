#pragma once
// One ISIS message as the driver's handlers see it.

#include <cstdint>

struct SDKInstanceBlock;

struct SDKMessage {
  SDKInstanceBlock* block;  // the instance it came for (null when called without one)
  uint32_t message;         // as received
  uint16_t id;              // the message id: its low 16 bits
  intptr_t arg1;
  intptr_t arg2;

  // Tag and choice messages: the tag number and the index (or text length).
  uint16_t TagNumber() const noexcept { return static_cast<uint16_t>(arg1); }
  uint16_t High() const noexcept { return static_cast<uint16_t>(static_cast<uintptr_t>(arg1) >> 16); }
};
