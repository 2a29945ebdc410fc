#include "svctool/scan/TestScanJob.h"

#include <system_error>

#include "svctool/adjust/SumBuf.h"
#include "svctool/scan/ReferenceReadings.h"
#include "svctool/scanner/Scanner.h"

namespace brisko {

namespace {

void Ask(const TestScanJob& job, const std::string& text, const std::string& caption) {
  if (job.message) job.message(text, caption);
}

void Keep(const TestScanJob& job, const CSumBuf& readings, const char* name,
          std::vector<std::filesystem::path>& written) {
  const std::filesystem::path path = job.folder / name;
  if (readings.SaveText(path)) written.push_back(path);
}

}  // namespace

bool CheckTestScanJob(const TestScanJob& job, std::string& problem) {
  if (job.mode != kShadingSheetFiles) {
    problem = "only the shading-sheet readings (mode 22) can be run; the test scan is not available";
    return false;
  }
  std::error_code error;
  // symlink_status: a link to a folder is not the folder the user named.
  if (job.folder.empty() || !std::filesystem::is_directory(std::filesystem::symlink_status(job.folder, error))) {
    problem = "the output must be an existing folder, not a link: " + job.folder.string();
    return false;
  }
  return true;
}

std::vector<std::filesystem::path> RunTestScanJob(CScanner& scanner, const TestScanJob& job) {
  std::vector<std::filesystem::path> written;
  CSumBuf nearWhite, nearBlack, farWhite, farBlack;

  Ask(job, "set front shade sheet", "set front shade sheet");
  ReadReferenceSeries(scanner, kLampReading, nearWhite);
  Keep(job, nearWhite, kNearWhiteFile, written);
  ReadReferenceSeries(scanner, kDarkReading, nearBlack);
  Keep(job, nearBlack, kNearBlackFile, written);

  Ask(job, "remove shading Sheet", "remove shading sheet");
  ReadReferenceSeries(scanner, kLampReading, farWhite);
  Keep(job, farWhite, kFarWhiteFile, written);
  ReadReferenceSeries(scanner, kDarkReading, farBlack);
  Keep(job, farBlack, kFarBlackFile, written);

  CorrectFarWhite(farWhite, nearWhite);
  Keep(job, farWhite, kCorrectedFarWhiteFile, written);
  return written;
}

}  // namespace brisko
