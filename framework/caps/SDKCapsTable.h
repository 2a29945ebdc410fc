#pragma once
// A scanner model's capability table: {id, value} entries in numbered sets.
//
//   id -1             opens a set; value is the set number (later entries belong to it)
//   id 0              ends the table
//   id -2             a free entry that a writer may claim for a key of the same set
//   id | 0x80000000   a text capability: its text is `text`
//   any other id      a numeric capability: its value is `value`
//
// A text travels in a pointer field of its own rather than in the 32-bit value.

#include <cstdint>

#include "framework/caps/SDKCapsIds.h"

struct SDKCapsEntry {
  int32_t id = 0;
  int32_t value = 0;
  const char* text = nullptr;
};

inline constexpr int32_t SDK_CAPS_SET = -1;
inline constexpr int32_t SDK_CAPS_END = 0;
inline constexpr int32_t SDK_CAPS_FREE = -2;
inline constexpr uint32_t SDK_CAPS_TEXT = 0x80000000u;

// The table id of text capability `id`.
constexpr int32_t SDKCapTextId(int32_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id) | SDK_CAPS_TEXT); }

constexpr SDKCapsEntry SDKCapsSet(int32_t number) { return {SDK_CAPS_SET, number, nullptr}; }
constexpr SDKCapsEntry SDKCap(int32_t id, int32_t value) { return {id, value, nullptr}; }
constexpr SDKCapsEntry SDKCapText(int32_t id, const char* text) { return {SDKCapTextId(id), 0, text}; }
constexpr SDKCapsEntry SDKCapFree() { return {SDK_CAPS_FREE, 0, nullptr}; }
constexpr SDKCapsEntry SDKCapsEnd() { return {SDK_CAPS_END, 0, nullptr}; }

// The first model number the framework tries: a driver's own set (named by string resource 470).
inline constexpr int32_t SDK_CAPS_SET_M470 = 470;
