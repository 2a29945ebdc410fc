/*
 * Packs a command block and its data into a framework-sized escape request, sends it through a
 * port and unpacks the reply into result, status, sense and data. The short wrappers fix the
 * direction, and the sense helpers send a further REQUEST SENSE through the same port. That second
 * command takes the sense away, so a failure can be checked that way once.
 */
#pragma once
// Runs command blocks against a port the way the framework's transport sends them: the flat escape
// request and reply, guard bytes included.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/Access.h"
#include "wire/SenseData.h"
#include "wire/StiEscape.h"

namespace simtest {

struct Reply {
  wire::StiResult result = wire::kStiOk;
  uint32_t status = 0;
  std::vector<uint8_t> sense;  // the 64 sense bytes of the status block
  std::vector<uint8_t> data;   // data in
};

// The command's data length comes from dataInLength for data in and from the size of dataOut
// otherwise, so a command without data states 0. The command block has to fit the fixed cdb array
// it is copied into.
inline Reply Run(m470sim::Port& port, std::vector<uint8_t> cdb, wire::StiDirection direction,
                 std::vector<uint8_t> dataOut = {}, uint32_t dataInLength = 0) {
  using namespace wire;
  StiScsiCommand command;
  command.direction = direction;
  std::copy(cdb.begin(), cdb.end(), command.cdb.begin());
  command.cdbLength = static_cast<uint16_t>(cdb.size());
  command.dataLength = direction == StiDirection::In ? dataInLength : static_cast<uint32_t>(dataOut.size());
  std::vector<uint8_t> request(StiRequestSize(StiSizing::Framework, direction, command.dataLength));
  std::vector<uint8_t> reply(StiReplySize(StiSizing::Framework, direction, command.dataLength));
  StiWriteGuard(request);
  StiWriteGuard(reply);
  EXPECT_TRUE(StiEncodeRequest(command, dataOut, request));
  const m470sim::EscapeResult r = port.Escape(kStiEscapeScsi, request, reply);
  Reply out;
  out.result = r.result;
  // A refused escape brings no status block to decode, so status, sense and data keep their
  // defaults and the caller has to look at result first.
  if (r.result != kStiOk) return out;
  StiStatusBlock status;
  EXPECT_TRUE(StiDecodeReply(reply, r.returned, &status));
  out.status = status.status;
  out.sense.assign(status.sense.begin(), status.sense.end());
  if (direction == StiDirection::In) {
    const auto data = StiReplyData(reply, dataInLength);
    out.data.assign(data.begin(), data.end());
  }
  return out;
}

inline Reply In(m470sim::Port& port, std::vector<uint8_t> cdb, uint32_t length) {
  return Run(port, std::move(cdb), wire::StiDirection::In, {}, length);
}
inline Reply Out(m470sim::Port& port, std::vector<uint8_t> cdb, std::vector<uint8_t> data) {
  return Run(port, std::move(cdb), wire::StiDirection::Out, std::move(data));
}
inline Reply None(m470sim::Port& port, std::vector<uint8_t> cdb) {
  return Run(port, std::move(cdb), wire::StiDirection::None);
}

// REQUEST SENSE with 14 bytes.
inline wire::SenseData Sense(m470sim::Port& port) {
  const Reply r = In(port, {0x03, 0, 0, 0, 14, 0}, 14);
  EXPECT_EQ(r.status, wire::kStiStatusGood);
  const auto sense = wire::DecodeSense(r.data);
  EXPECT_TRUE(sense) << "REQUEST SENSE answers fixed-format sense";
  return sense.value_or(wire::SenseData{});
}

// The command failed with CHECK CONDITION, and REQUEST SENSE tells this key and code.
inline void ExpectCondition(m470sim::Port& port, const Reply& r, uint8_t key, uint16_t code) {
  // A refused escape would leave status at its default, so the result is checked before it.
  EXPECT_EQ(r.result, wire::kStiOk);
  EXPECT_EQ(r.status, wire::kStiStatusError);
  const wire::SenseData sense = Sense(port);
  EXPECT_EQ(sense.senseKey, key);
  EXPECT_EQ(sense.Code(), code);
}

// The length goes big-endian into bytes 6 to 8: 200 becomes 0, 0, 0xC8. Bits above the low 24 are
// dropped.
inline std::vector<uint8_t> ReadCdb(uint8_t type, uint8_t bank, uint32_t length) {
  return {0x28, 0, type, 0, 0, bank, static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length), 0};
}
inline std::vector<uint8_t> SendCdb(uint8_t type, uint8_t bank, uint32_t length) {
  // Both commands share one layout, so just the operation code is replaced.
  auto cdb = ReadCdb(type, bank, length);
  cdb[0] = 0x2A;
  return cdb;
}

}  // namespace simtest
