// The document sensor adjustment and the column edge search of the registration adjustment.

#include "svctool/adjust/PaperPathAdjustment.h"

#include <cstdio>

#include "svctool/common/ToolLog.h"
#include "svctool/scanner/Scanner.h"

namespace brisko::adjust {

namespace {

constexpr size_t kEdgeSpan = 2;  // samples on each side of the position compared
constexpr size_t kDocumentSensorChannel = 2;
constexpr int32_t kReadings = 10;

// Positive where the level falls along the column, so a rise never passes a threshold of 0 or
// more. Needs kEdgeSpan samples on both sides of i.
int32_t Difference(std::span<const uint8_t> column, size_t i) {
  return int32_t{column[i - kEdgeSpan]} - int32_t{column[i + kEdgeSpan]};
}

}  // namespace

// Returns the far sample of the pair compared. With five samples of 200 followed by 50s and a
// threshold of 100, i = 3 compares samples 1 and 5, and the result is 5, the first dark one.
int32_t SearchTopEdge(std::span<const uint8_t> column, int32_t threshold) {
  const size_t n = column.size();
  if (n <= 4) return 0;
  // The bound keeps i + 2 within the last sample.
  for (size_t i = kEdgeSpan; i + 3 <= n; ++i) {
    const int32_t d = Difference(column, i);
    if (d > threshold) {
      WriteToolLog("SearchTopEdge found an edge %d(diff = %d).\n", static_cast<int>(i), d);
      return static_cast<int32_t>(i + kEdgeSpan);
    }
  }
  WriteToolLog("SearchTopEdge failed\n");
  return 0;
}

int32_t SearchBottomEdge(std::span<const uint8_t> column, int32_t threshold) {
  const size_t n = column.size();
  if (n <= 4) return 0;
  // Stopping at kEdgeSpan also keeps the unsigned index from wrapping below 0.
  for (size_t i = n - 3; i >= kEdgeSpan; --i) {
    const int32_t d = Difference(column, i);
    if (d > threshold) {
      WriteToolLog("SearchTopEdge found an edge %d(diff = %d).\n", static_cast<int>(i), d);
      // The distance from sample i + 2 to the last sample, n - 1.
      return static_cast<int32_t>(n - i - 3);
    }
  }
  WriteToolLog("SearchTopEdge failed\n");
  return 0;
}

// A column without an edge enters the average as 0. The division truncates: 10 and 13 give 11.
int32_t SearchTopEdgePair(std::span<const uint8_t> left, std::span<const uint8_t> right, int32_t threshold) {
  return (SearchTopEdge(left, threshold) + SearchTopEdge(right, threshold)) / 2;
}

int32_t SearchBottomEdgePair(std::span<const uint8_t> left, std::span<const uint8_t> right, int32_t threshold) {
  return (SearchBottomEdge(left, threshold) + SearchBottomEdge(right, threshold)) / 2;
}

void BinarizeColumn(std::span<const uint8_t> column, uint8_t threshold, std::vector<uint8_t>& bits) {
  // Nine samples take 2 bytes; the unused low bits of the last byte stay 0.
  bits.assign((column.size() + 7) / 8, 0);
  for (size_t i = 0; i < column.size(); ++i) {
    if (column[i] >= threshold) bits[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
}

bool SaveColumnText(const std::filesystem::path& path, std::span<const uint8_t> column) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  bool ok = true;
  // `ok` stands last so that a failed line does not stop the later ones from being written.
  for (uint8_t sample : column) ok = std::fprintf(file, "%d\n", sample) > 0 && ok;
  // fclose comes first so that the file is closed even after a failed line; an error while
  // flushing counts too.
  return std::fclose(file) == 0 && ok;
}

}  // namespace brisko::adjust

// Takes ten readings and computes the reference in integers: a sum of 1000 gives 11099 / 100 =
// 110, and a sum of 1001 gives 11110 / 100 = 111.
void CScanner::DocumentSensorAdjustment() {
  using namespace brisko::adjust;
  WriteToolLog("Reference AD Data ----->\n");
  ReportStatus("Document Sensor Adjustment.");
  int32_t sum = 0;
  for (int32_t reading = 1; reading <= kReadings; ++reading) {
    const int32_t value = ReadADValues()[kDocumentSensorChannel];
    WriteToolLog("\t\t\t\t%d\t\t%d\n", reading, value);
    sum += value;
  }
  // The average raised by a tenth, rounded up.
  const int32_t reference = (kReadings * 10 + sum * 11 - 1) / (kReadings * 10);
  WriteToolLog(" Set Initial Data----->\t%d\n", reference);
  SetFeedSensorValue(static_cast<uint16_t>(reference));
}
