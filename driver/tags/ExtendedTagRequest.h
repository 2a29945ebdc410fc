#pragma once
// The record of an ExtendedTag request: the application sets the tag ExtendedTag to the record's
// address and the driver performs the ISIS tag or choice operation it names.
//
//   offset  field      meaning
//   0       message    ISIS message number in the low 16 bits (the high half is not read)
//   4       selector   low half: extended tag id (0: the table itself where allowed); high half:
//                      index, choice index, or for the text messages the buffer length
//   8       data       per message: where the result goes, the input, or the input value itself
//   16      result     0 on success; else ((code & 0xFFFF) << 16) | the driver's module id
//
// Applications lay the record out with a 32-bit word for data; on this build data is
// pointer-wide, which moves result behind it. Nothing is written through data when the operation
// fails.

#include <cstddef>
#include <cstdint>

struct ExtendedTagRequest {
  uint32_t message = 0;
  uint32_t selector = 0;
  uintptr_t data = 0;
  uint32_t result = 0;
};

static_assert(offsetof(ExtendedTagRequest, data) == 8 && offsetof(ExtendedTagRequest, result) == 8 + sizeof(uintptr_t));
