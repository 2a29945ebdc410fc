#pragma once
// The gamma and shading tables that travel with a page: a page takes copies of its side's sets, and
// the filter stage frees them with the page.

#include <array>
#include <cstdint>
#include <memory>

struct ShadingTableSet {
  static constexpr int32_t kTables = 19;
  std::array<std::unique_ptr<uint16_t[]>, kTables> Tables;  // each of Entries values, or none
  int32_t Entries = 0;
  int32_t Value1 = 0;
  int32_t Value2 = 0;
};

// Gray, gray, red, green, blue; each as long as its length tag says.
struct GammaTableSet {
  static constexpr int32_t kTables = 5;
  std::array<std::unique_ptr<uint8_t[]>, kTables> Tables;
  std::array<int32_t, kTables> Lengths{};
};
