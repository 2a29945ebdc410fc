#pragma once
// The test scan's jobs as the scanning dialog and the command line run them: reference readings
// written as text files into a folder the user named, and the messages a technician must answer
// (handed to the caller, which shows them or prints them).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class CScanner;

namespace brisko {

// The job modes; any other value acts as kTestScanOnly.
enum TestScanMode : int32_t {
  kTestScanOnly = 0,
  kWhiteBlackThenScan = 11,
  kShadingSheetFiles = 22,
  kShadingSheetThenScan = 33,
  kFixedValuesThenScan = 44,
};

struct TestScanJob {
  int32_t mode = kTestScanOnly;
  // Where the reference files go: an existing folder, not reached through a link.
  std::filesystem::path folder;
  // A message the technician answers before the job goes on: text, caption.
  std::function<void(const std::string& text, const std::string& caption)> message;
};

// True when the job can run here; otherwise `problem` says why. Only the shading-sheet readings
// with their files are built; a job with a test scan is refused before it touches the device.
bool CheckTestScanJob(const TestScanJob& job, std::string& problem);

// Runs a job CheckTestScanJob accepted; returns the files it wrote, in order. Device errors pass
// on as CCmdError; a reference file that cannot be created is skipped.
std::vector<std::filesystem::path> RunTestScanJob(CScanner& scanner, const TestScanJob& job);

}  // namespace brisko
