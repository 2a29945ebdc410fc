#pragma once
// The test scan's reference readings: series of plain raw captures with the lamps on (side code
// 254) or off (255), averaged per column, and the text files they are kept in.

#include <cstdint>
#include <filesystem>

#include "svctool/adjust/SumBuf.h"

class CScanner;

namespace brisko {

inline constexpr int kReferenceReadingsPerSeries = 40;
inline constexpr int32_t kLampReading = 254;
inline constexpr int32_t kDarkReading = 255;

// The reference files, under the names the factory's tools read.
inline constexpr const char* kWhiteReadingFile = "whtie.txt";
inline constexpr const char* kBlackReadingFile = "black.txt";
inline constexpr const char* kNearWhiteFile = "temaeshiro.txt";
inline constexpr const char* kNearBlackFile = "temaekuro.txt";
inline constexpr const char* kFarWhiteFile = "okushiro,txt";
inline constexpr const char* kFarBlackFile = "okukuro.txt";
inline constexpr const char* kCorrectedFarWhiteFile = "afterokushiro.txt";

// A series: the scanner's side code := sideCode, then kReferenceReadingsPerSeries plain captures
// added column by column and divided by their number (truncated). Device errors pass on.
void ReadReferenceSeries(CScanner& scanner, int32_t sideCode, CSumBuf& average);

// Each far white column scaled by near white / far white, truncated; a far white of 0 has no
// ratio and keeps its column.
void CorrectFarWhite(CSumBuf& farWhite, const CSumBuf& nearWhite);

}  // namespace brisko
