#pragma once
// The counters dialog: the service data's total count, jam counts and replacement counts, set by
// row or all at once, and the roller and pad counts restarted after a replacement.

#include <cstdint>

#include "svctool/service/ServiceDialog.h"

class CServiceData;

namespace brisko {

class CCountersDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 198;
  CCountersDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;

 private:
  // Writes the rows whose bits are in `mask` (rows with no valid number keep the device's value).
  void SetCounters(uint32_t mask);
  // The roller (offset 68) or pad (76) base becomes the total.
  void ResetCount(bool roller);
  void ShowReplacementCounts(const CServiceData& data);
};

}  // namespace brisko
