/*
 * Runs a test scan job: the mode picks the reference series to read and whether a page is then
 * scanned into a bitmap. CheckTestScanJob has to accept the job first, as RunTestScanJob does not
 * repeat its checks. The steps share one scanner object, which is also the setting the bitmap code
 * reads, so their order matters. The list of written files is handed down by reference and grows
 * in the order of writing, with the bitmap last.
 */
#include "svctool/scan/TestScanJob.h"

#include <system_error>

#include "svctool/adjust/SumBuf.h"
#include "svctool/scan/ReferenceReadings.h"
#include "svctool/scan/TestScanImage.h"
#include "svctool/scanner/Scanner.h"

namespace brisko {

namespace {

// Without a callback the job goes straight on, with no pause for the technician.
void Ask(const TestScanJob& job, const std::string& text, const std::string& caption) {
  if (job.message) job.message(text, caption);
}

// A file that could not be saved is left off the list and does not end the job.
void Keep(const TestScanJob& job, const CSumBuf& readings, const char* name,
          std::vector<std::filesystem::path>& written) {
  const std::filesystem::path path = job.folder / name;
  if (readings.SaveText(path)) written.push_back(path);
}

bool WritesReferenceFiles(int32_t mode) {
  return mode == kWhiteBlackThenScan || mode == kShadingSheetFiles || mode == kFixedValuesThenScan;
}

bool ScansAPage(int32_t mode) { return mode != kShadingSheetFiles; }

bool IsFolder(const std::filesystem::path& folder) {
  // With an error_code a missing or unreadable path does not throw; its status is then no
  // directory and the answer is false.
  std::error_code error;
  // symlink_status: a link to a folder is not the folder the user named.
  return std::filesystem::is_directory(std::filesystem::symlink_status(folder, error));
}

// Lamp and dark series at the job's resolution, gray or colour, as "whtie.txt" and "black.txt".
void WhiteAndBlackReadings(CScanner& scanner, const TestScanJob& job, std::vector<std::filesystem::path>& written) {
  // The casts lose nothing in an accepted job: the modes that come here, 11 and 44, also scan a
  // page, so their resolution is at most 65535.
  scanner.SetResolution(static_cast<uint16_t>(job.resolution), static_cast<uint16_t>(job.resolution));
  scanner.samplesPerPixel = job.gray != 0 ? 1 : 3;
  CSumBuf white, black;
  ReadReferenceSeries(scanner, kLampReading, white);
  Keep(job, white, kWhiteReadingFile, written);
  ReadReferenceSeries(scanner, kDarkReading, black);
  Keep(job, black, kBlackReadingFile, written);
}

// The near series are read with the sheet in place and the far ones after its removal, so each
// message must stay ahead of its readings. With `files` false all four series are still read, but
// none is saved.
void ShadingSheetReadings(CScanner& scanner, const TestScanJob& job, bool files,
                          std::vector<std::filesystem::path>& written) {
  CSumBuf nearWhite, nearBlack, farWhite, farBlack;
  const auto keep = [&](const CSumBuf& readings, const char* name) {
    if (files) Keep(job, readings, name, written);
  };
  Ask(job, "set front shade sheet", "set front shade sheet");
  ReadReferenceSeries(scanner, kLampReading, nearWhite);
  keep(nearWhite, kNearWhiteFile);
  ReadReferenceSeries(scanner, kDarkReading, nearBlack);
  keep(nearBlack, kNearBlackFile);

  Ask(job, "remove shading Sheet", "remove shading sheet");
  ReadReferenceSeries(scanner, kLampReading, farWhite);
  keep(farWhite, kFarWhiteFile);
  ReadReferenceSeries(scanner, kDarkReading, farBlack);
  keep(farBlack, kFarBlackFile);
  if (!files) return;
  // Must follow the saving of the raw far white, because the correction works in the same buffer
  // that is saved again under the second name.
  CorrectFarWhite(farWhite, nearWhite);
  Keep(job, farWhite, kCorrectedFarWhiteFile, written);
}

// Gain 0 and fixed offsets and lamp levels on both sides, written to the device.
void FixedAdjustmentValues(CScanner& scanner) {
  tagADJGROUP& gain = scanner.setGain();
  gain.FrontPara1 = gain.FrontPara2 = gain.FrontPara3 = 0;
  gain.BackPara1 = gain.BackPara2 = gain.BackPara3 = 0;
  tagADJGROUP& offset = scanner.setOffset();
  offset.FrontPara1 = offset.BackPara1 = 157;
  offset.FrontPara2 = offset.BackPara2 = 132;
  offset.FrontPara3 = offset.BackPara3 = 85;
  for (tagLEDRECORD* led : {&scanner.setLEDFront(), &scanner.setLEDBack()}) {
    led->Red = 290;
    led->Green = 407;
    led->Blue = 232;
  }
  // Goes last, when gain, offset and lamp values are all in place. The cast gives the null pointer
  // the type of a setting.
  scanner.WriteAdjustData(static_cast<const CSetting*>(nullptr));
}

// The scan of one 8-bit page of the whole window, read directly, saved as the job's bitmap. The
// scanner's stop flag is up while the page is read and back as it was afterwards, so that a
// later scan through the scan threads still sends its commands.
void TestScan(CScanner& scanner, const TestScanJob& job) {
  const int32_t stopFlag = scanner.stopFlag;
  // A destructor puts the flag back, so it is also restored when a command or the save throws.
  struct RestoreStop {
    CScanner& scanner;
    int32_t value;
    ~RestoreStop() { scanner.stopFlag = value; }
  } restore{scanner, stopFlag};

  scanner.sideCode = 0;
  scanner.duplex = job.simplex != 0 ? 0 : 1;
  scanner.SetResolution(static_cast<uint16_t>(job.resolution), static_cast<uint16_t>(job.resolution));
  scanner.bitsPerSample = 8;
  // Another value, such as 2, leaves samples, window size and stop flag as they were. The scan
  // still goes on after the note, and the layout below counts it as gray.
  if (job.gray == 0 || job.gray == 1) {
    scanner.samplesPerPixel = job.gray != 0 ? 1 : 3;
    scanner.SetWidth(scanner.GetMaxWidth());
    scanner.SetLength(scanner.GetMaxLength());
    scanner.filterMode = 3;
    scanner.windowVendorFlag = 0;
    scanner.stopFlag = 1;
  } else if (job.note) {
    job.note("invalid color mode");
  }

  scanner.DefineScanMode();
  scanner.DefineFilterScanMode();
  scanner.DefineAddScanMode(true);
  // Both windows are set before the scan starts, in simplex too.
  scanner.SetWindow(0, nullptr);
  scanner.SetWindow(1, nullptr);
  scanner.Scan(scanner.duplex != 0, static_cast<uint32_t>(scanner.sideCode));
  CMessageQueue page;
  scanner.ReadPageToQueue(page);
  try {
    scanner.ReadSizeInfo();
  } catch (const CCmdError&) {
    // What the device measured is not needed for the bitmap.
  }
  CMsgBuffer data;
  page.PopData(data);
  // The scanner itself is the setting here, so width and bytes per line are taken as they stand
  // after the scan. If no data was popped, the empty buffer makes the save throw.
  SaveTestScanImage(job.bitmap, data.Bytes(), scanner, TestScanLayoutFor(job.simplex != 0, job.gray != 0));
}

}  // namespace

// Mode 22 needs only the folder, modes 11 and 44 need folder, bitmap and resolution, and the
// others do without the folder. The first failed check sets `problem`; on success it is left
// untouched.
bool CheckTestScanJob(const TestScanJob& job, std::string& problem) {
  if (WritesReferenceFiles(job.mode) && (job.folder.empty() || !IsFolder(job.folder))) {
    problem = "the output must be an existing folder, not a link: " + job.folder.string();
    return false;
  }
  if (ScansAPage(job.mode)) {
    if (!IsPlainFileInFolder(job.bitmap)) {
      problem = "the bitmap must be named in an existing folder, neither a link: " + job.bitmap.string();
      return false;
    }
    if (job.resolution <= 0 || job.resolution > UINT16_MAX) {
      problem = "invalid resolution";
      return false;
    }
  }
  return true;
}

bool IsPlainFileInFolder(const std::filesystem::path& file) {
  // A path ending in a separator, such as "scans/", has no file name and is refused.
  if (file.empty() || !file.has_filename()) return false;
  std::filesystem::path folder = file.parent_path();
  // A bare name such as "page.bmp" has an empty parent, which stands for the current folder.
  if (folder.empty()) folder = ".";
  std::error_code error;
  const auto type = std::filesystem::symlink_status(file, error).type();
  return IsFolder(folder) &&
         (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular);
}

std::vector<std::filesystem::path> RunTestScanJob(CScanner& scanner, const TestScanJob& job) {
  std::vector<std::filesystem::path> written;
  switch (job.mode) {
    case kWhiteBlackThenScan:
      WhiteAndBlackReadings(scanner, job, written);
      // Mode 33 needs no such message here, since ShadingSheetReadings has already asked for the
      // removal.
      Ask(job, "remove shading sheet", "remove shading sheet");
      break;
    case kShadingSheetFiles:
      ShadingSheetReadings(scanner, job, true, written);
      return written;
    case kShadingSheetThenScan:
      ShadingSheetReadings(scanner, job, false, written);
      break;
    case kFixedValuesThenScan:
      // The fixed values are written before the reference series are read; the other order would
      // take the readings with the earlier adjustment.
      FixedAdjustmentValues(scanner);
      WhiteAndBlackReadings(scanner, job, written);
      break;
    default:
      break;
  }
  // If this throws, the list is lost to the caller, though reference files already written stay on
  // disk.
  TestScan(scanner, job);
  written.push_back(job.bitmap);
  return written;
}

}  // namespace brisko
