#pragma once
// The record of an ExtendedTag request: the application sets the tag ExtendedTag to the record's
// address and the driver performs the ISIS tag or choice operation it names.
//
//   field      meaning
//   size       sizeof(ExtendedTagRequest): the application's promise of a whole record
//   message    ISIS message number in the low 16 bits (the high half is not read)
//   selector   low half: extended tag id (0: the table itself where allowed); high half: index,
//              choice index, or for the text messages the buffer length
//   data       per message: where the result goes, the input, or the input value itself
//   result     0 on success; else ((code & 0xFFFF) << 16) | the driver's module id
//
// The layout keeps the request's field order with a pointer-width data field; nothing is written
// through data when the operation fails.

#include <cstdint>

struct ExtendedTagRequest {
  uint32_t size = sizeof(ExtendedTagRequest);
  uint32_t message = 0;
  uint32_t selector = 0;
  uint32_t result = 0;
  uintptr_t data = 0;
};
