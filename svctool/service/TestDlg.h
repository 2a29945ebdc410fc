#pragma once
// The administrator's test dialog: single device commands on a bench. The device is restarted and
// connected again in several ways, TEST UNIT READY and INQUIRY are sent, memory reads are timed,
// the serial number and the six-byte "Deray SP Count" are read and written, the flash checksums
// read, the double-feed wave saved to a file, the power LED blinked, two small service dialogs
// opened, and the feed speed measured with pages that are read and thrown away.
//
// Every command runs on the dialog's thread except "&Test", whose restart and ten connection tries
// run on a waiting dialog's worker. Each button is checked against the command table first.

#include <cstdint>
#include <string>

#include "svctool/service/ServiceDialog.h"

namespace brisko {

class CTestDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 150;
  // Controls.
  static constexpr int kClose = 8;
  static constexpr int kTest = 1020;
  static constexpr int kTestCountdown = 1138;
  static constexpr int kReselectWait = 1021;
  static constexpr int kBootWait = 1022;
  static constexpr int kReselectConfirm = 1023;
  static constexpr int kBootConfirm = 1024;
  static constexpr int kUnload = 1025;
  static constexpr int kResetAndProbe = 1026;
  static constexpr int kTestUnitReady = 9;
  static constexpr int kTestUnitReadyText = 1088;
  static constexpr int kInquiry = 10;
  static constexpr int kInquiryText = 1089;
  static constexpr int kReadBuffer = 11;
  static constexpr int kReadBytes = 1161;
  static constexpr int kReadBytesSpin = 1162;
  static constexpr int kReadCount = 1163;
  static constexpr int kReadCountSpin = 1164;
  static constexpr int kTempDescriptorID = 12;
  static constexpr int kRegistData = 13;
  static constexpr int kBlinkPowerLED = 1165;
  static constexpr int kDFDWave = 1281;
  static constexpr int kSerialGet = 1319;
  static constexpr int kSerialEdit = 1320;
  static constexpr int kSerialSet = 1321;
  static constexpr int kDeraySpCountGet = 1322;
  static constexpr int kDeraySpCountSet = 1323;
  // The six bytes' edits, byte 0 to 5: colour 150, 200, 300, 600, gray 300, 600.
  static constexpr int kDeraySpCountEdits[6] = {1167, 1169, 1171, 1173, 1170, 1172};
  static constexpr int kCheckSum = 1329;
  // The checksums' edits in the order of the flash ranges (svctool/scanner/TestCommands.h).
  static constexpr int kCheckSumEdits[4] = {1327, 1326, 1328, 1330};
  static constexpr int kKarayomiScan = 1331;

  static constexpr uint32_t kReadAddress = 0x10000000;
  static constexpr uint32_t kReadBytesMax = 2097152;
  static constexpr uint32_t kReadCountMax = 10000;
  static constexpr int kTestTries = 10;
  static constexpr unsigned kTestSettleMs = 6000;
  static constexpr unsigned kTestRetryMs = 1000;
  static constexpr unsigned kReconnectWaitMs = 4000;

  CTestDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);

  // Whether the power LED was last set blinking; the process keeps it while the dialog comes and goes.
  static bool PowerLEDBlinking();

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;

 private:
  void RunTest();
  void Reconnect(int id);
  void TestUnitReady();
  void Inquiry();
  void ReadBuffer();
  void GetSerialNumber();
  void SetSerialNumber();
  void GetDeraySpCount();
  void SetDeraySpCount();
  void CheckSum();
  void SaveDFDWave();
  void BlinkPowerLED();
  void KarayomiScan();
  // A box of the dialog without a caption.
  void Tell(const std::string& text, const char* caption = "") const;
};

// The low byte of a decimal number as the C library's atoi reads it (leading blanks, a sign, the
// digits up to the first other character; 0 without digits), also for numbers that overflow.
uint8_t LowByteOfDecimal(const std::string& text);

}  // namespace brisko
