#pragma once
// The analog monitor (183): a worker reads the device's 128-byte analog sensor block every 100 ms
// and the window hands the last block to the page shown, a child dialog of sensor displays chosen
// in the page list. Its one page, "USS" (309), shows the ultrasonic double-feed sensor: the sonic,
// noise and paper sonic levels as bars and hexadecimal numbers, and its detection lamps.
//
// Page protocol: a page receives WM_APP with wParam the block's length and lParam the block,
// sent from the window thread under the dialog's lock; the block is valid only during the message.
// Device errors show nothing: the page keeps what it showed.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync/Event.h"
#include "svctool/service/ServiceDialog.h"

namespace brisko {

class CAnalogUSSExDlg : public CToolDialog {
 public:
  static constexpr int kTemplate = 309;
  static constexpr const char* kName = "USS";
  static constexpr int kSonicBar = 1274;
  static constexpr int kNoiseBar = 1273;
  static constexpr int kPaperSonicBar = 1275;
  static constexpr int kSonicEdit = 1270;
  static constexpr int kNoiseEdit = 1271;
  static constexpr int kPaperSonicEdit = 1272;
  static constexpr int kDetectLamp = 1266;
  static constexpr int kByLevelLamp = 1267;
  static constexpr int kByPhaseLamp = 1268;
  static constexpr int kPaperLamp = 1269;
  static constexpr int kFirstPhaseCell = 1276;
  static constexpr int kPhaseCells = 8;

  CAnalogUSSExDlg();
  ~CAnalogUSSExDlg() override;

  // The lamp and phase-cell bitmaps the page shows (null before it opens).
  platform::ui::HBITMAP LampBitmap(bool lit) const { return lit ? m_LampLit : m_LampDark; }
  platform::ui::HBITMAP PhaseCellBitmap(bool lit) const { return lit ? m_CellLit : m_CellDark; }

 protected:
  bool OnInitDialog() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void Show(const uint8_t* block);
  void ShowLevel(int bar, int edit, uint8_t value);
  void ShowImage(int id, platform::ui::HBITMAP bitmap);

  platform::ui::HBITMAP m_LampLit = nullptr;
  platform::ui::HBITMAP m_LampDark = nullptr;
  platform::ui::HBITMAP m_CellLit = nullptr;
  platform::ui::HBITMAP m_CellDark = nullptr;
};

class CAnalogDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 183;
  static constexpr const char* kCaption = "Analog";
  static constexpr int kPageList = 1234;
  static constexpr int kPageFrame = 1233;
  static constexpr int kClose = 8;
  static constexpr unsigned kReadMs = 100;

  CAnalogDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);
  ~CAnalogDlg() override;

  // Blocks the worker has read and handed to the window.
  uint32_t BlocksRead() const { return m_BlocksRead.load(); }
  CToolDialog* Page(size_t index) const { return index < m_Pages.size() ? m_Pages[index].get() : nullptr; }
  int PageShown() const { return m_PageShown; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void AddPage(std::unique_ptr<CToolDialog> page, const char* name);
  void ShowPage(int index);
  void Work(platform::ui::HWND dialog);
  void StopWorker();

  std::vector<std::unique_ptr<CToolDialog>> m_Pages;
  int m_PageShown = -1;
  std::mutex m_Lock;
  std::vector<uint8_t> m_LastBlock;  // under m_Lock
  std::vector<uint8_t> m_Reading;    // the worker's
  platform::Event m_Stop{platform::EventReset::Auto};
  std::thread m_Worker;
  std::atomic<uint32_t> m_BlocksRead{0};
};

}  // namespace brisko
