#pragma once
// The test scan's jobs as the scanning dialog and the command line run them: reference readings
// written as text files into a folder the user named, then (all modes but 22) a test page saved as
// a bitmap; the messages a technician must answer are handed to the caller, which shows them or
// prints them.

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
  // The test page's bitmap: named in an existing folder, neither it nor the folder a link.
  std::filesystem::path bitmap;
  int32_t resolution = 100;
  int32_t simplex = 0;  // 1: front only
  int32_t gray = 0;     // 1: gray, 0: colour
  // A message the technician answers before the job goes on: text, caption.
  std::function<void(const std::string& text, const std::string& caption)> message;
  // A problem the job notes and goes on after ("invalid color mode").
  std::function<void(const std::string& text)> note;
};

// True when `file` names a file in an existing folder, neither of them reached through a link,
// and the file, if there is one, a regular file.
bool IsPlainFileInFolder(const std::filesystem::path& file);

// True when the job can run here; otherwise `problem` says why.
bool CheckTestScanJob(const TestScanJob& job, std::string& problem);

// Runs a job CheckTestScanJob accepted; returns the files it wrote, in order. Device errors and
// the bitmap's checks pass on as CCmdError ("image buffer length from scanner is invalid" for a
// page that is not whole lines); a reference file that cannot be created is skipped.
std::vector<std::filesystem::path> RunTestScanJob(CScanner& scanner, const TestScanJob& job);

}  // namespace brisko
