#pragma once
// The shared counters block: 96 bytes of named shared memory that the service side fills at each
// arrival and the messenger reads. Fields are little-endian. Anything may write the block, so every
// read is checked: a flag other than 0 or 1, or a name without its NUL within 36 bytes, reads as
// absent (0, empty).
//
//   0  -          4  device present   8  -          12 roller pending   16 roller count
//   20 roller threshold   24 roller reset time (64-bit)   32 pad pending   36 pad count
//   40 pad threshold      44 -        48 pad reset time (64-bit)   56 shutdown request
//   60 product name, 36 bytes, NUL-terminated

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/memory/SharedMemory.h"

namespace svc {

inline constexpr const char* kSharedCountersName = "Global\\M470 Shared Memory for UserMessage";
inline constexpr size_t kSharedCountersSize = 96;

enum class CounterField : uint8_t {
  DevicePresent,
  RollerPending,
  RollerCount,
  RollerThreshold,
  RollerResetTime,
  PadPending,
  PadCount,
  PadThreshold,
  PadResetTime,
  ShutdownRequest,
};

struct CounterFieldSpec {
  CounterField field;
  uint8_t offset;
  uint8_t size;  // 4 or 8
  bool isFlag;   // 0 or 1 only
};

inline constexpr CounterFieldSpec kCounterFields[] = {
    {CounterField::DevicePresent, 4, 4, true},    {CounterField::RollerPending, 12, 4, true},
    {CounterField::RollerCount, 16, 4, false},    {CounterField::RollerThreshold, 20, 4, false},
    {CounterField::RollerResetTime, 24, 8, false}, {CounterField::PadPending, 32, 4, true},
    {CounterField::PadCount, 36, 4, false},       {CounterField::PadThreshold, 40, 4, false},
    {CounterField::PadResetTime, 48, 8, false},   {CounterField::ShutdownRequest, 56, 4, true},
};
inline constexpr size_t kProductNameOffset = 60;
inline constexpr size_t kProductNameSize = 36;  // with its NUL

class SharedCounters {
 public:
  // Creates or opens the block; a block that cannot be had reads 0 and ignores writes.
  int Open();
  void Close() { m_Memory.Close(); }
  bool IsOpen() const { return m_Memory.IsOpen(); }

  // 32-bit fields as their unsigned bits; 64-bit fields whole.
  int64_t Get(CounterField field) const;
  void Set(CounterField field, int64_t value);
  std::string ProductName() const;
  // At most 35 bytes of the name are kept.
  void SetProductName(std::string_view name);

 private:
  platform::memory::SharedMemory m_Memory;
};

}  // namespace svc
