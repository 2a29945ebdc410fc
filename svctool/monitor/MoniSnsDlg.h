#pragma once
// The sensor level monitor (129): a worker scans again and again with the scanner's current
// setting while the dialog draws each line as a graph with its per-side maximum, minimum and
// average, optionally shading-corrected. Scroll bars edit the front end's gains and offsets and the
// twelve LED levels of the setting directly; buttons keep the values in the adjusted records, save
// them into the device's flash, exchange them with "ledAdjustment.txt", and save one line as text.
//
// The worker and the window share the scan buffer and the setting under one lock: the worker holds
// it for each scan, the window for every change of the setting and every command it sends.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/sync/Event.h"
#include "svctool/adjust/SumBuf.h"
#include "svctool/controls/DataScrollBar.h"
#include "svctool/controls/DrawGraph.h"
#include "svctool/controls/ScrollText.h"
#include "svctool/ui/ToolDialog.h"

class CScanner;
class CSetting;

namespace brisko {

// One value scroll bar of the monitor: its control, the value text after it, its label and the
// setting field it edits (a byte for gains and offsets, a level for LEDs).
struct MonitorBar {
  int bar;
  int text;
  const char* label;
  uint8_t* (*byteField)(CSetting& setting);
  uint16_t* (*levelField)(CSetting& setting);
};

class CMoniSnsDlg : public CToolDialog {
 public:
  static constexpr int kTemplate = 129;
  static constexpr int kGraph = 1001;
  static constexpr int kMonitor = 1009;
  static constexpr int kWithShading = 1010;
  static constexpr int kFeed = 1011;
  static constexpr int kPaperOut = 1012;
  static constexpr int kFrontLevels = 1016;
  static constexpr int kBackLevels = 1017;
  static constexpr int kSetLed = 1028;
  static constexpr int kGetLedQuality = 1029;
  static constexpr int kGetLed = 1030;
  static constexpr int kSaveToFlash = 1036;
  static constexpr int kSaveLed = 1038;
  static constexpr int kReadLed = 1039;
  static constexpr int kSaveToFile = 1114;
  static constexpr int kBlack = 1179;
  static constexpr int kResolution = 1231;
  static constexpr int kColour = 1232;
  static constexpr platform::ui::UINT_PTR kDisplayTimer = 100;
  static constexpr platform::UINT kDisplayMs = 100;
  static constexpr int32_t kSideBothSides = 253;
  static constexpr int32_t kSideBlack = 255;

  CMoniSnsDlg(platform::ui::HWND owner, CScanner& scanner);
  ~CMoniSnsDlg() override;

  static const std::array<MonitorBar, 12>& GainOffsetBars();
  static const std::array<MonitorBar, 12>& LedBars();

  // Scans the worker finished that the display has not taken yet.
  int ScansReady() const { return m_ScansReady.load(); }
  bool ShadingAvailable() const { return m_ShadingAvailable.load() != 0; }
  const CDrawGraph& Graph() const { return m_Graph; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void StartMonitor();
  void StopMonitor();
  void Work();
  void OnDisplay();
  void UpdateShadingAvailability();
  void BindBars();
  void OnShading();
  void OnScroll(platform::ui::HWND bar, int code, int thumb);
  void OnSelection(int id);
  void SaveToFlash();
  void SetLed();
  void GetLed();
  void SaveLed();
  void ReadLed();
  void SaveToFile();
  void Feed();
  void PaperOut();
  void ShowMessage(const std::string& text, const char* caption) const;

  CScanner& m_Scanner;
  std::mutex m_Lock;
  std::atomic<int> m_ShadingAvailable{0};
  std::atomic<int> m_ShadingOn{0};
  std::atomic<int> m_Stop{0};
  CSumBuf m_ScanBuf;  // the worker's, under m_Lock
  std::atomic<int> m_ScansReady{0};
  std::thread m_Worker;
  platform::Event m_Wake{platform::EventReset::Auto};
  std::array<CGainOffsetScarollBar, 12> m_GainOffsetBars;
  std::array<CScrollText, 12> m_GainOffsetTexts;
  std::array<CLEDScrollBar, 12> m_LedBars;
  std::array<CScrollText, 12> m_LedTexts;
  CDrawGraph m_Graph;
  std::atomic<uint16_t> m_Resolution{200};
  std::atomic<uint16_t> m_Samples{1};
  std::atomic<int32_t> m_SideCode{kSideBothSides};
  // The display's copy of the last line and its planes, kept between ticks.
  CSumBuf m_Shown;
  CSumBuf m_Planes[3];
};

}  // namespace brisko
