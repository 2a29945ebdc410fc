#pragma once
// Command blocks and the data blocks that go with them: byte buffers made from a constant template
// and patched in place (CMsgBuffer's big-endian setters), so that a block can travel as a message.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "svctool/data/MsgBuffer.h"

class CCDB : public CMsgBuffer {
 public:
  CCDB() = default;
  // The block sized to `length` with the template copied in (zeros past the template).
  CCDB(std::span<const uint8_t> templ, size_t length);
  CCDB(std::initializer_list<uint8_t> bytes);
  explicit CCDB(size_t length) : CMsgBuffer(static_cast<int>(length)) {}
};

// They differ from their base only by what they are.
class CCDB_Read : public CCDB {
 public:
  using CCDB::CCDB;
};
class CCDB_SetWindow : public CCDB {
 public:
  using CCDB::CCDB;
};
class CPageData : public CCDB {
 public:
  using CCDB::CCDB;
};
