#pragma once
// The data blocks the tool's scan set-up sends, built from the scan setting: the SET WINDOW data,
// the four scan-mode pages and the 40-byte adjust data. Numbers are big-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "svctool/data/Setting.h"

namespace brisko {

inline constexpr size_t kWindowDataSize = 52;
inline constexpr size_t kScanModePageSize = 20;
inline constexpr size_t kImprinterPageSize = 90;
inline constexpr size_t kAdjustDataSize = 40;
// The window's edges go out in 1/1200 inch.
inline constexpr uint32_t kWindowUnit = 1200;

inline constexpr uint8_t kPageAdditional = 0x30;
inline constexpr uint8_t kPageScanMode = 0x32;
inline constexpr uint8_t kPageImprinter = 0x34;
inline constexpr uint8_t kPageFilter = 0x36;
inline constexpr uint8_t kScanModeBatchBit = 0x40;

// The window for one window id. A zero resolution is refused (CSettingError).
std::array<uint8_t, kWindowDataSize> MakeWindowData(const CSetting& setting, uint8_t windowId);
std::array<uint8_t, kScanModePageSize> MakeScanModePage(const CSetting& setting);
std::array<uint8_t, kScanModePageSize> MakeFilterScanModePage(const CSetting& setting);
// With leaveImprinterClear the imprinter byte stays 0 whatever the setting says.
std::array<uint8_t, kScanModePageSize> MakeAddScanModePage(const CSetting& setting, bool leaveImprinterClear);
std::array<uint8_t, kImprinterPageSize> MakeImprinterScanModePage(const CSetting& setting);
// The current gains' and offsets' Para bytes, the front and back channel gains (bytes 3 and 23,
// so that the gain searches' captures are made at the gains they try) and the current LED levels.
std::array<uint8_t, kAdjustDataSize> MakeAdjustData(const CSetting& setting);
// The same fields from a block read back.
void ApplyAdjustData(CSetting& setting, std::span<const uint8_t, kAdjustDataSize> block);
// Page 0x32 with its BATCH bit cleared; a page of another size comes back unchanged.
std::array<uint8_t, kScanModePageSize> WithoutBatchBit(std::span<const uint8_t, kScanModePageSize> page);

}  // namespace brisko
