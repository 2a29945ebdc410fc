/*
 * Averages repeated plain captures into one reading per column, and scales far white readings by
 * their ratio to the near white ones.
 */
#include "svctool/scan/ReferenceReadings.h"

#include <algorithm>
#include <cmath>

#include "svctool/scanner/Scanner.h"

namespace brisko {

void ReadReferenceSeries(CScanner& scanner, int32_t sideCode, CSumBuf& average) {
  scanner.sideCode = sideCode;
  CSumBuf total;
  CSumBuf reading;
  for (int i = 0; i < kReferenceReadingsPerSeries; ++i) {
    reading.Clear();
    scanner.ScanPlainToSumBuf(reading);
    // The column count is known only after the first capture.
    if (i == 0) {
      total.SetSize(reading.GetSize());
      total.Clear();
    }
    total.Add(reading);
  }
  total.Divide(kReferenceReadingsPerSeries);
  average = std::move(total);
}

void CorrectFarWhite(CSumBuf& farWhite, const CSumBuf& nearWhite) {
  const size_t n = std::min(farWhite.GetSize(), nearWhite.GetSize());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t far = farWhite.GetAt(i);
    if (far == 0) continue;
    const double ratio = static_cast<double>(nearWhite.GetAt(i)) / static_cast<double>(far);
    // Far 100 and near 150 give the ratio 1.5 and the result 150.
    const double corrected = std::trunc(static_cast<double>(far) * ratio);
    // Converting a double beyond uint32_t's range is undefined, hence the limit.
    farWhite.SetAt(i, corrected >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(corrected));
  }
}

}  // namespace brisko
