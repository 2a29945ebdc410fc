/*
 * Turns typed fields into little-endian bytes at the offsets of kCounterFields and back. Each
 * access is a separate read or write of the shared memory, so several fields together are no
 * consistent snapshot.
 */
#include "eventservice/SharedCounters.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace svc {

namespace {

const CounterFieldSpec& SpecOf(CounterField field) {
  for (const CounterFieldSpec& spec : kCounterFields) {
    if (spec.field == field) return spec;
  }
  return kCounterFields[0];
}

}  // namespace

int SharedCounters::Open() { return m_Memory.Open(kSharedCountersName, kSharedCountersSize); }

int64_t SharedCounters::Get(CounterField field) const {
  const CounterFieldSpec& spec = SpecOf(field);
  std::array<uint8_t, 8> bytes{};
  if (!m_Memory.Read(spec.offset, std::span(bytes).first(spec.size))) return 0;
  uint64_t value = 0;
  // Starts from the last byte, the highest: 10 27 00 00 becomes 0x2710, or 10000.
  for (size_t i = spec.size; i-- > 0;) value = value << 8 | bytes[i];
  if (spec.isFlag && value > 1) return 0;
  return spec.size == 4 ? static_cast<int64_t>(static_cast<uint32_t>(value)) : static_cast<int64_t>(value);
}

void SharedCounters::Set(CounterField field, int64_t value) {
  const CounterFieldSpec& spec = SpecOf(field);
  std::array<uint8_t, 8> bytes{};
  uint64_t bits = static_cast<uint64_t>(value);
  // Takes the low bytes first; a 4-byte field drops the upper half of the value.
  for (size_t i = 0; i < spec.size; ++i, bits >>= 8) bytes[i] = static_cast<uint8_t>(bits);
  m_Memory.Write(spec.offset, std::span(bytes).first(spec.size));
}

std::string SharedCounters::ProductName() const {
  std::array<uint8_t, kProductNameSize> bytes{};
  if (!m_Memory.Read(kProductNameOffset, bytes)) return {};
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  if (end == bytes.end()) return {};
  return std::string(bytes.begin(), end);
}

void SharedCounters::SetProductName(std::string_view name) {
  std::array<uint8_t, kProductNameSize> bytes{};
  // Leaves at least one zero byte at the end, and the zeroed rest overwrites a longer earlier
  // name.
  const size_t n = std::min(name.size(), kProductNameSize - 1);
  std::memcpy(bytes.data(), name.data(), n);
  m_Memory.Write(kProductNameOffset, bytes);
}

}  // namespace svc
