/*
 * Lights one LED colour on one side at a time and judges what all six sensor channels report.
 * DoCheck saves the scanner's settings and hands over to MeasureResponse, which adjusts the lamps
 * once, keeps the resulting LED levels and makes six passes, each bringing back a single colour.
 * After a pass the out-of-range columns of the sum buffer are counted per channel. Failing
 * channels are recorded by name and do not end the run, while a stop request or a command error
 * ends it with -1.
 */
#include "svctool/checker/CmosCheckPage.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/folders/Folders.h"
#include "platform/profile/FileUpdate.h"
#include "svctool/adjust/SumBuf.h"
#include "svctool/checker/CheckerTemplates.h"
#include "svctool/checker/ResultSet.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

class CCmosCheckStatusMessanger : public CCheckProcStatusManager {
 public:
  using CCheckProcStatusManager::CCheckProcStatusManager;
};

constexpr uint16_t kResolution = 300;
constexpr int32_t kSideCodeLamps = 253;

// Each colour's level and its further level of the same colour in an LED record.
constexpr uint16_t tagLEDRECORD::*kColour[3] = {&tagLEDRECORD::Red, &tagLEDRECORD::Green, &tagLEDRECORD::Blue};
constexpr uint16_t tagLEDRECORD::*kFurther[3] = {&tagLEDRECORD::OppositeRed, &tagLEDRECORD::OppositeGreen,
                                                 &tagLEDRECORD::OppositeBlue};

void LogLeds(const tagLEDRECORD& front, const tagLEDRECORD& back) {
  WriteToolLog("LED Value are Front(R, G, B) = (%d, %d, %d),   Back(R, G, B) = (%d, %d, %d)\n", front.Red,
               front.Green, front.Blue, back.Red, back.Green, back.Blue);
}

// The values go through C varargs, so a std::string has to be passed as c_str(). snprintf returns
// the length of the full text: a result of 200 appends just the 127 characters the buffer holds, a
// negative one nothing.
void AppendFormat(std::string& text, const char* format, auto... values) {
  char line[128];
  const int n = std::snprintf(line, sizeof line, format, values...);
  if (n > 0) text.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
}

// The lit channel's column averages of all six channels, one line per column, in the tool's
// private temporary folder: a new file, a link in its place replaced and never followed. A file
// that cannot be written is skipped.
void WriteResponseData(const char* litName, const CSumBuf& sums, size_t n) {
  std::string text;
  // A starting size, not a limit: six four-digit values take 24 digits, 5 tabs and 2 line-end
  // characters, 31 bytes, and longer lines make the string grow.
  text.reserve((n + 1) * 48);
  AppendFormat(text, "%s\t%s\t%s\t%s\t%s\t%s\r\n", CPspCmosCheckDlg::kChannelNames[0],
               CPspCmosCheckDlg::kChannelNames[1], CPspCmosCheckDlg::kChannelNames[2],
               CPspCmosCheckDlg::kChannelNames[3], CPspCmosCheckDlg::kChannelNames[4],
               CPspCmosCheckDlg::kChannelNames[5]);
  for (size_t j = 0; j < n; ++j) {
    // Channel k begins at k * n, so with n = 1000 row 5 takes entries 5, 1005, 2005, 3005, 4005
    // and 5005.
    AppendFormat(text, "%d\t%d\t%d\t%d\t%d\t%d\r\n", sums.GetAt(j), sums.GetAt(n + j), sums.GetAt(2 * n + j),
                 sums.GetAt(3 * n + j), sums.GetAt(4 * n + j), sums.GetAt(5 * n + j));
  }
  try {
    const std::filesystem::path file =
        platform::folders::TempDir() / (std::string(litName) + CPspCmosCheckDlg::kLogSuffix);
    if (const int error = platform::ReplaceFile(file, text, false, 0600); error != 0) {
      WriteToolLog("%s: %s\n", file.string().c_str(), std::strerror(error));
    }
  } catch (const std::filesystem::filesystem_error& error) {
    WriteToolLog("LED response data: %s\n", error.what());
  }
}

}  // namespace

CPspCmosCheckDlg::CPspCmosCheckDlg(CResultSet& results, CScanner& scanner)
    : CCheckTemplatePropertyPage(kTemplate, results), m_Scanner(scanner) {
  AddCheckPageTemplate({kTemplate, "CMOS Check", true, false});
}

// The check's thread works on this object, so it has to end while this class's members and
// overrides still exist; in the base destructor it would be too late.
CPspCmosCheckDlg::~CPspCmosCheckDlg() { WaitCheckThread(); }

int CPspCmosCheckDlg::DoCheck() {
  CCmosCheckStatusMessanger status(this);
  status.ShowLines({"CMOS Check", "Checking the sensor."});
  WaitSettleTime();
  if (IsStopRequested()) return -1;
  // The scan settings go back as they were: the check leaves the LEDs dark, and the tool's
  // settings are stored when it ends.
  const CSetting kept(static_cast<const CSetting&>(m_Scanner));
  // A destructor does it, so that a stop, a failing channel and an exception all put the settings
  // back. The copy holds the CSetting part alone; the rest of the scanner object is left as it is.
  struct Restore {
    CScanner& scanner;
    const CSetting& kept;
    ~Restore() { static_cast<CSetting&>(scanner) = kept; }
  } restore{m_Scanner, kept};
  try {
    const int result = MeasureResponse();
    if (result != 0) return result;
    status.ShowLines({"CMOS Check", "Completed."});
    WaitSettleTime();
    return 0;
  } catch (const CCmdError& error) {
    status.ShowText(GetLocString("CMOS Check") + "\r\n" + error.GetErrorText());
    return -1;
  }
}

int CPspCmosCheckDlg::MeasureResponse() {
  CScanner& s = m_Scanner;
  s.duplex = 1;
  s.bitsPerSample = 8;
  s.samplesPerPixel = 3;
  s.dropoutFront = s.dropoutBack = s.emphasisFront = s.emphasisBack = 0;
  s.SetResolution(kResolution, kResolution);
  s.SetLength(s.GetMaxLength());
  s.sourceType = kSourceFeeder;
  s.bytesPerLine = s.GetBytesPerLine(s.width);
  s.windowVendorFlag = 0;
  s.TestUnitReady();
  // Its outcome is what the response below judges.
  s.AdjustLampAnapro();
  // Copies, because setLEDFront and setLEDBack hand out the live records, which each pass below
  // clears. They are taken after the lamp adjustment so that they hold its levels.
  const tagLEDRECORD savedFront = s.setLEDFront();
  const tagLEDRECORD savedBack = s.setLEDBack();
  s.sideCode = kSideCodeLamps;
  const tagADJGROUP& gain = s.setGain();
  const tagADJGROUP& offset = s.setOffset();
  LogLeds(savedFront, savedBack);
  WriteToolLog("Gain f(%d, %d, %d, %d), b(%d, %d, %d, %d)\n", gain.FrontAndFBRed, gain.FrontPara1, gain.FrontPara2,
               gain.FrontPara3, gain.BackAndFBBlueGrayEven, gain.BackPara1, gain.BackPara2, gain.BackPara3);
  WriteToolLog("Offset f(%d, %d, %d, %d), b(%d, %d, %d, %d)\n", offset.FrontAndFBRed, offset.FrontPara1,
               offset.FrontPara2, offset.FrontPara3, offset.BackAndFBBlueGrayEven, offset.BackPara1,
               offset.BackPara2, offset.BackPara3);
  const uint32_t blackMin = static_cast<uint32_t>(GetIniInt("BlackLevel.Min", 0));
  const uint32_t blackMax = static_cast<uint32_t>(GetIniInt("BlackLevel.Max", 960));
  const uint32_t whiteMin = static_cast<uint32_t>(GetIniInt("WhiteLevel.Min", 1600));
  const uint32_t whiteMax = static_cast<uint32_t>(GetIniInt("WhiteLevel.Max", 3400));
  CSumBuf sums;
  bool failed = false;
  for (int side = 0; side < 2; ++side) {
    for (int colour = 0; colour < 3; ++colour) {
      if (IsStopRequested()) return -1;
      // Both sides go dark first; otherwise the colour of the previous pass would stay lit and
      // raise channels that are now judged as black.
      s.setLEDFront() = {};
      s.setLEDBack() = {};
      const int rate = GetIniInt("NGPixelsRateMax", 5);
      // Matches the order of kChannelNames: side 1 with colour 1 gives 1 + 2 * 1 = 3, Back Green.
      const int lit = side + 2 * colour;
      tagLEDRECORD& record = side == 0 ? s.setLEDFront() : s.setLEDBack();
      const tagLEDRECORD& saved = side == 0 ? savedFront : savedBack;
      record.*kColour[colour] = saved.*kColour[colour];
      record.*kFurther[colour] = saved.*kFurther[colour];
      const bool setUp = side == 0 && colour == 0;
      for (int i = 0; i < kCapturesPerPass; ++i) s.ScanToSumBuf(sums, setUp, 0);
      const size_t n = sums.GetSize() / kChannels;
      std::array<uint32_t, kChannels> outOfRange{};
      for (int k = 0; k < kChannels; ++k) {
        // Both limits are inclusive: with the defaults a lit column passes from 1600 to 3400, a
        // column of another channel from 0 to 960.
        const uint32_t low = k == lit ? whiteMin : blackMin;
        const uint32_t high = k == lit ? whiteMax : blackMax;
        for (size_t j = 0; j < n; ++j) {
          const uint32_t average = sums.GetAt(static_cast<size_t>(k) * n + j);
          if (average < low || average > high) ++outOfRange[static_cast<size_t>(k)];
        }
      }
      LogLeds(s.setLEDFront(), s.setLEDBack());
      WriteToolLog("Gain (%d, %d)   Offset (%d, %d)\n", gain.FrontAndFBRed, gain.BackAndFBBlueGrayEven,
                   offset.FrontAndFBRed, offset.BackAndFBBlueGrayEven);
      for (int k = 0; k < kChannels; ++k) {
        // The allowed share is rounded down: 5 percent of 2550 columns is 127.5, so 127 bad
        // columns pass and 128 fail.
        const uint32_t count = outOfRange[static_cast<size_t>(k)];
        WriteToolLog("%s LED Response test - %s data : %d / %d\n", kChannelNames[lit], kChannelNames[k], count,
                     static_cast<int>(n));
        // A negative rate in the file allows nothing.
        if (count > n * static_cast<size_t>(std::max(rate, 0)) / 100) {
          // The key names both the lit and the judged channel, so several failures of one pass
          // stay separate entries. Setting a flag instead of returning lets the remaining channels
          // and passes still be judged.
          std::string key;
          AppendFormat(key, "%s LED Response test - %s data", kChannelNames[lit], kChannelNames[k]);
          SetSubResult(key, kResultNG);
          failed = true;
        }
      }
      if (s.m_WriteLog != 0) WriteResponseData(kChannelNames[lit], sums, n);
    }
  }
  return failed ? -1 : 0;
}

}  // namespace brisko
