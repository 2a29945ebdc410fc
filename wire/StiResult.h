#pragma once
// Results of the still-image calls: HRESULT values, 0 for success and negative for failure.

#include <cstdint>

namespace wire {

using StiResult = int32_t;

inline constexpr StiResult kStiOk = 0;
inline constexpr StiResult kStiErrNotImplemented = static_cast<int32_t>(0x80004001u);
inline constexpr StiResult kStiErrPointer = static_cast<int32_t>(0x80004003u);
inline constexpr StiResult kStiErrFail = static_cast<int32_t>(0x80004005u);
inline constexpr StiResult kStiErrAccessDenied = static_cast<int32_t>(0x80070005u);
inline constexpr StiResult kStiErrOutOfMemory = static_cast<int32_t>(0x8007000Eu);
inline constexpr StiResult kStiErrLocked = static_cast<int32_t>(0x80070021u);     // another holds the device
inline constexpr StiResult kStiErrNoDevice = static_cast<int32_t>(0x80070037u);   // no such device
inline constexpr StiResult kStiErrInvalidArg = static_cast<int32_t>(0x80070057u);
inline constexpr StiResult kStiErrNotLocked = static_cast<int32_t>(0x8007009Eu);
inline constexpr StiResult kStiErrNotConnected = static_cast<int32_t>(0x8007048Fu);  // the device went away
inline constexpr StiResult kStiErrTimeout = static_cast<int32_t>(0x800705B4u);
inline constexpr StiResult kStiErrNotFound = static_cast<int32_t>(0x80070002u);   // no such value or registration
inline constexpr StiResult kStiErrMoreData = static_cast<int32_t>(0x800700EAu);   // the buffer is too small

// A system error code (the registry's ERROR_*) as a result.
inline constexpr StiResult StiFromSystemError(uint32_t error) {
  return error == 0 ? kStiOk : static_cast<int32_t>(0x80070000u | (error & 0xFFFFu));
}

inline constexpr bool StiSucceeded(StiResult result) { return result >= 0; }

}  // namespace wire
