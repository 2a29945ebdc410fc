#pragma once
// The device's SERVICE command (0xFF): byte 2 is the sub-code, bytes 6-8 the transfer length. Each
// sub-code has one direction of data; a sub-code outside the table is none the device knows.

#include <cstdint>
#include <optional>

namespace wire {

enum class ServiceDirection : uint8_t { In, Out, None };

struct ServiceCode {
  uint8_t code;
  ServiceDirection direction;
};

inline constexpr ServiceCode kServiceCodes[] = {
    {.code = 0x29, .direction = ServiceDirection::In},   {.code = 0x47, .direction = ServiceDirection::In},
    {.code = 0x49, .direction = ServiceDirection::In},   {.code = 0x4D, .direction = ServiceDirection::In},
    {.code = 0x52, .direction = ServiceDirection::In},   {.code = 0x55, .direction = ServiceDirection::In},
    {.code = 0xCF, .direction = ServiceDirection::In},   {.code = 0x48, .direction = ServiceDirection::Out},
    {.code = 0x4A, .direction = ServiceDirection::Out},  {.code = 0x4E, .direction = ServiceDirection::Out},
    {.code = 0x50, .direction = ServiceDirection::Out},  {.code = 0x53, .direction = ServiceDirection::Out},
    {.code = 0x5E, .direction = ServiceDirection::Out},  {.code = 0x5F, .direction = ServiceDirection::Out},
    {.code = 0x65, .direction = ServiceDirection::None}, {.code = 0xC3, .direction = ServiceDirection::None},
    {.code = 0xC4, .direction = ServiceDirection::None}, {.code = 0xC5, .direction = ServiceDirection::None},
    {.code = 0xC7, .direction = ServiceDirection::None}, {.code = 0xFC, .direction = ServiceDirection::None},
    {.code = 0xAF, .direction = ServiceDirection::None},  // registration sensor adjustment
};

inline constexpr size_t kServiceSubCodeByte = 2;

constexpr std::optional<ServiceDirection> FindServiceDirection(uint8_t code) {
  for (const ServiceCode& row : kServiceCodes) {
    if (row.code == code) return row.direction;
  }
  return std::nullopt;
}

}  // namespace wire
