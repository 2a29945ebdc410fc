#pragma once
// The ultrasonic page (the large model's board check): the double-feed sensor's level and noise
// are read until they have stayed within their limits long enough, or a reading outside them comes
// after the fail time. Two bars, their values and the detector's two lamps show the last reading.

#include <mutex>
#include <string>
#include <vector>

#include "svctool/checker/CheckTemplatePage.h"

class CScanner;

namespace brisko {

class CPspUssCheckDlg : public CCheckTemplatePropertyPage {
 public:
  static constexpr int kTemplate = 1187;
  static constexpr platform::ui::UINT_PTR kDisplayTimer = 100;
  static constexpr platform::UINT kDisplayMs = 100;
  static constexpr int kDetectLamp = 1266;
  static constexpr int kByLevelLamp = 1269;
  static constexpr int kSonicValue = 1270;
  static constexpr int kNoiseValue = 1271;
  static constexpr int kNoiseBar = 1273;
  static constexpr int kSonicBar = 1274;
  // Where the analog block keeps them.
  static constexpr size_t kLevelByte = 7;
  static constexpr size_t kNoiseByte = 8;
  static constexpr size_t kFlagsByte = 42;
  static constexpr uint8_t kByLevelFlag = 0x04;
  static constexpr uint8_t kDetectFlag = 0x08;

  CPspUssCheckDlg(CResultSet& results, CScanner& scanner);
  ~CPspUssCheckDlg() override;

  std::string GetCheckName() const override { return "USS Check"; }
  bool IsAutoAdvance() const override { return true; }
  bool IsOkOnSuccess() const override { return true; }
  int DoCheck() override;

 protected:
  bool OnInitDialog() override;
  void OnDestroy() override;
  bool OnPageMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                     platform::ui::INT_PTR& result) override;

 private:
  void ShowReading();

  CScanner& m_Scanner;
  std::mutex m_ReplyLock;
  std::vector<uint8_t> m_Reply;
  std::vector<uint8_t> m_Shown;  // the display's copy, kept between ticks
  platform::ui::HBITMAP m_Lit = nullptr;
  platform::ui::HBITMAP m_Out = nullptr;
};

}  // namespace brisko
