#pragma once
// The CMOS page: the LED response of both image sensors. After the lamp adjustment each colour of
// each side is lit alone at its adjusted level; in the captures every channel's column window must
// lie within the black limits, the lit channel's within the white limits, and a channel fails when
// more than its allowed share of columns is out of range.

#include <string>

#include "svctool/checker/CheckTemplatePage.h"

class CScanner;

namespace brisko {

class CPspCmosCheckDlg : public CCheckTemplatePropertyPage {
 public:
  static constexpr int kTemplate = 1189;
  static constexpr int kChannels = 6;
  // The channels in the order the captures hold them.
  static constexpr const char* kChannelNames[kChannels] = {"Front Red",  "Back Red",  "Front Green",
                                                           "Back Green", "Front Blue", "Back Blue"};
  static constexpr const char* kLogSuffix = " LED Response Data.log";
  static constexpr int kCapturesPerPass = 6;

  CPspCmosCheckDlg(CResultSet& results, CScanner& scanner);
  ~CPspCmosCheckDlg() override;

  std::string GetCheckName() const override { return "CMOS Check"; }
  bool IsAutoAdvance() const override { return true; }
  bool IsOkOnSuccess() const override { return true; }
  int DoCheck() override;

 private:
  // The six passes on the scanner as set up; -1 on a stop or a failing channel.
  int MeasureResponse();

  CScanner& m_Scanner;
};

}  // namespace brisko
