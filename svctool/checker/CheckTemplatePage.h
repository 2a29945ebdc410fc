#pragma once
// The base of every page of the checker wizard: the page's check runs on a worker of its own when
// the page is activated, reports its progress on the status line through a queue, and records
// "OK" or "NG" in the result list that all pages share. The results box and the marks beside the
// five check names show that list. Skip, Retry All and Retry move through the wizard; Back and Next
// are never offered.
//
// A check's worker never shows a box: the window thread may be waiting for it (leaving the page,
// Skip, closing), so a device error goes to the status line.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/gdi/Gdi.h"
#include "svctool/ui/ToolPropertySheet.h"

namespace brisko {

class CResultSet;

// The messages a page posts to itself.
inline constexpr platform::UINT kCheckFinishedMessage = 0x8003;  // lParam: the check's result
inline constexpr platform::UINT kStatusWaitingMessage = 0x8004;
inline constexpr platform::UINT kResultsChangedMessage = 0x8005;

// The five checks of the left column, top to bottom, and the ids of their marks.
struct CheckMark {
  const char* name;
  int markId;        // on every page but the sensor page
  int sensorMarkId;  // on the sensor page
};
inline constexpr CheckMark kCheckMarks[] = {
    {"Sensor Check", 1302, 1307},
    {"USS Check", 1301, 1306},
    {"Motor Check", 1304, 1309},
    {"CMOS Check", 1303, 1308},
    {"Firmware Version Check", 1300, 1305},
};

class CCheckTemplatePropertyPage : public CToolPropertyPage {
 public:
  static constexpr int kStatusLine = 1298;
  static constexpr int kResultsBox = 1020;
  static constexpr int kSkip = 1165;
  static constexpr int kRetryAll = 1166;
  static constexpr int kRetry = 1167;
  static constexpr int kSensorPageTemplate = 217;
  static constexpr int kSettleDefaultMs = 1000;

  CCheckTemplatePropertyPage(int templateId, CResultSet& results);
  ~CCheckTemplatePropertyPage() override;

  virtual void StartCheckThread();
  virtual void WaitCheckThread();
  virtual std::string GetIniSection() const { return GetCheckName(); }
  virtual bool IsAutoAdvance() const { return false; }
  virtual bool IsOkOnSuccess() const { return false; }
  virtual int RunCheck();
  // 0 passed, -1 failed or stopped.
  virtual int DoCheck() { return 0; }
  virtual bool IsStopRequested() const { return m_StopRequested.load() != 0; }
  virtual void WaitSettleTime();
  virtual void ClearAllResults();
  virtual void ClearOwnResults();
  virtual void SetResultOK();
  virtual void SetResultNG();
  virtual void SetSubResult(const std::string& key, const std::string& value);
  virtual bool IsResultNG() const;
  virtual bool AllChecksPassed() const;
  virtual std::string GetCheckName() const { return {}; }

  // Queued for the status line (any thread).
  void ShowStatusText(const std::string& text);
  // The next page of the sheet; nothing on the last.
  void GoToNextPage();
  int GetIniInt(const char* key, int defaultValue) const;
  std::string GetIniString(const char* key, const char* defaultValue) const;

  // The settings file the page reads (the owner of the wizard names it).
  void SetSettingsFile(std::filesystem::path file) { m_SettingsFile = std::move(file); }
  // The check run on the calling thread, as the page's activation runs it, with no window: the
  // command line's inspection. The check's result.
  virtual int RunHeadless();
  // Where there is no window: each status text also goes to `sink` as it is shown.
  void SetStatusSink(std::function<void(const std::string&)> sink) { m_StatusSink = std::move(sink); }
  // Whether a check worker is held (running, or finished with its message not handled yet).
  bool IsChecking() const { return m_CheckThread.joinable(); }
  // The texts for the status line not shown yet (without a window: every text since the last call).
  std::vector<std::string> TakeStatusTexts();

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnDestroy() override;
  bool OnPageMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                     platform::ui::INT_PTR& result) override;
  // Posts to the page's window when it has one.
  void PostToPage(platform::UINT message, platform::LPARAM lParam = 0);
  // The marks, loaded while the page has its window.
  platform::ui::HBITMAP PassMark() const { return m_PassMark; }
  platform::ui::HBITMAP PendingMark() const { return m_PendingMark; }

  CResultSet& m_Results;

 private:
  void OnSkip();
  void RequestStop(uint8_t stop);
  void RefreshResults();
  void ShowWaitingStatus();

  std::mutex m_StatusLock;
  std::vector<std::string> m_StatusQueue;
  platform::ui::HBITMAP m_PassMark = nullptr;
  platform::ui::HBITMAP m_PendingMark = nullptr;
  std::thread m_CheckThread;
  std::atomic<uint8_t> m_StopRequested{0};
  // A settle time ends early when a stop is requested.
  std::mutex m_StopLock;
  std::condition_variable m_StopWake;
  std::atomic<uint8_t> m_Skipping{0};
  std::filesystem::path m_SettingsFile;
  std::function<void(const std::string&)> m_StatusSink;
};

// Progress of a check on its page's status line: a text, or lines that appear one by one.
class CCheckProcStatusManager {
 public:
  explicit CCheckProcStatusManager(CCheckTemplatePropertyPage* page) : m_Page(page) {}
  virtual ~CCheckProcStatusManager() = default;
  virtual void ShowText(const std::string& text);
  // Each source text localised; after each line the status line shows every line so far.
  virtual void ShowLines(std::initializer_list<const char*> lines);

 private:
  CCheckTemplatePropertyPage* m_Page;
};

// The settings file beside the program ("BriskoTool.INI").
std::filesystem::path CheckerSettingsFile();

// The pass (217, green) and pending (218, grey) marks in the tool's module.
inline constexpr int kPassMarkBitmap = 217;
inline constexpr int kPendingMarkBitmap = 218;
void AddCheckMarkBitmaps();

}  // namespace brisko
