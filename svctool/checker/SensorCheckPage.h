#pragma once
// The sensor page: with the panel blinking "8", every key, switch and sensor must first be seen
// released (phase one), then each operated once (phase two). A state counts once it was read for
// long enough and often enough; the pictures show each input as it is read and a mark once it
// counted.

#include <array>
#include <atomic>
#include <string>

#include "svctool/checker/CheckTemplatePage.h"

class CScanner;

namespace brisko {

class CPspSensorCheckDlg : public CCheckTemplatePropertyPage {
 public:
  static constexpr int kTemplate = 217;
  static constexpr platform::ui::UINT_PTR kDisplayTimer = 100;
  static constexpr platform::UINT kDisplayMs = 100;
  static constexpr uint32_t kInputMask = 0x8F800000;
  // Phase two's rule, fixed.
  static constexpr uint32_t kOperatedMs = 1000;
  static constexpr uint32_t kOperatedCount = 5;

  // An input of the status word and its pictures.
  struct Input {
    uint32_t bit;
    const char* name;
    int setBitmap;
    int clearBitmap;
    int picture;
    int mark;
  };
  static constexpr Input kInputs[] = {
      {0x80000000, "key", 137, 138, 1292, 1299},
      {0x08000000, "cover", 244, 245, 1294, 1301},
      {0x04000000, "door", 142, 141, 1295, 1302},
      {0x02000000, "registration sensor", 144, 139, 1296, 1303},
      {0x01000000, "feed sensor", 143, 140, 1297, 1304},
      {0x00800000, "on/off switch", 246, 247, 1293, 1300},
  };

  CPspSensorCheckDlg(CResultSet& results, CScanner& scanner);
  ~CPspSensorCheckDlg() override;

  std::string GetCheckName() const override { return "Sensor Check"; }
  bool IsAutoAdvance() const override { return true; }
  bool IsOkOnSuccess() const override { return true; }
  int DoCheck() override;

  // Where nobody can press Skip (the command line): each phase ends as failed once this much of
  // the tool's time passed without its inputs, and each input seen operated is told on the status
  // line. 0: each phase waits until it passes or is stopped.
  void SetPhaseTimeLimit(uint32_t ms) { m_PhaseLimitMs = ms; }

 protected:
  bool OnInitDialog() override;
  void OnDestroy() override;
  bool OnPageMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                     platform::ui::INT_PTR& result) override;

 private:
  void ShowInputs();
  void StopBlinking();
  // Whether the phase begun at `startTick` is over its time; then its inputs still missing are on
  // the status line.
  bool PhaseTimedOut(CCheckProcStatusManager& status, const char* phase, uint32_t startTick, uint32_t seen);

  CScanner& m_Scanner;
  std::atomic<uint32_t> m_Raw{0};
  std::atomic<uint32_t> m_Detected{0};
  std::atomic<bool> m_Blinking{false};
  char m_SavedJobNumber = '0';
  uint32_t m_PhaseLimitMs = 0;
  std::array<platform::ui::HBITMAP, std::size(kInputs) * 2> m_Pictures{};
};

}  // namespace brisko
