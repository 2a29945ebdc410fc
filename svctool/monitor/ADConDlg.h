#pragma once
// The AD converter monitor (156): the sixteen channels of the device's AD converter read every
// 100 ms, each shown as the rounded average of its last N readings in hexadecimal and decimal, N
// kept in the profile; and the device's double-feed adjustment mode, switched by "DFD Adj" and
// switched off again when the monitor closes. Device errors show nothing: the display stays.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "svctool/common/OxaArchive.h"
#include "svctool/service/ServiceDialog.h"

namespace brisko {

class CADConDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 156;
  static constexpr const char* kCaption = "AD Converter Moniter";
  static constexpr int kChannels = 16;
  static constexpr int kCountEdit = 1037;
  static constexpr int kCountSpin = 1039;
  static constexpr int kDFDAdjust = 1118;
  static constexpr int kClose = 8;
  static constexpr int32_t kMinCount = 1;
  static constexpr int32_t kMaxCount = 30;
  static constexpr platform::ui::UINT_PTR kPollTimer = 0;
  static constexpr unsigned kPollMs = 100;

  CADConDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);

  // The statics of channel c: hexadecimal and decimal.
  static int HexStatic(int channel);
  static int DecStatic(int channel);
  // The average of a channel over readings of 16 bytes each, rounded to the nearest.
  static uint8_t Average(const std::vector<uint8_t>& history, int channel);

  int32_t Count() const { return m_ChataCount.Value(); }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void Poll();
  void Display();
  void OnCountUpdate();
  void OnCountChange();
  void ToggleDFDAdjust();
  void SetIfChanged(int id, const char* text);

  std::string m_Section = kCaption;
  COxaArchiveLong m_ChataCount;
  std::vector<uint8_t> m_History;  // the last N readings, oldest first
  int m_DFDAdjust = 0;
};

}  // namespace brisko
