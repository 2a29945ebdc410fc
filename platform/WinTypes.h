#pragma once
// The few Windows scalar types, result codes and flags that our stand-ins speak, so that code
// ported from the Windows originals reads the same. Our own definitions, by value.

#include <cstdint>

namespace platform {

using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using QWORD = uint64_t;

inline constexpr BOOL TRUE_ = 1;
inline constexpr BOOL FALSE_ = 0;

// Result codes (the registry functions return them; others set them as the last error).
enum : LONG {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_DATA = 13,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_MORE_DATA = 234,
  ERROR_NO_MORE_ITEMS = 259,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_MOD_NOT_FOUND = 126,
  ERROR_PROC_NOT_FOUND = 127,
  ERROR_BAD_EXE_FORMAT = 193,
  ERROR_REGISTRY_IO_FAILED = 1016,
  ERROR_KEY_DELETED = 1018,
  ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
  ERROR_TIMEOUT = 1460,
};

// Wait results.
enum : DWORD {
  WAIT_OBJECT_0 = 0,
  WAIT_TIMEOUT = 258,
  WAIT_FAILED = 0xFFFFFFFF,
};
inline constexpr DWORD INFINITE = 0xFFFFFFFF;

// Message parameters and the messages every thread queue knows.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

}  // namespace platform
