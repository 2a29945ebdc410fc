#pragma once
// The factory tool (224), the factory level's main window: numbered production steps on the
// connected scanner (1 All Adjustment, 2 Motor, 3 the serial number, 4 the speed), each answered
// by a red check beside its button; a live picture of the scanner's keys and sensors read by a
// monitor thread (FF 52, one read per 100 ms tick at most); and the hand-over of the scanner to
// another production program, after which the dialog polls every second until it has the
// scanner again. Every command is checked against the command table (the factory level's) before
// it runs, whatever sent it; keypad keys run the steps while the focus is not on the new serial.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ui/DeviceNotify.h"
#include "platform/ui/MsgFilter.h"
#include "platform/ui/Window.h"
#include "svctool/common/OxaArchive.h"
#include "svctool/controls/BitmapDraw.h"
#include "svctool/factory/TransparentStatic.h"
#include "svctool/ui/AdjustmentSteps.h"
#include "svctool/ui/ToolDialog.h"

class CScanner;

namespace brisko {

// One key or sensor picture: the bit of the sensor word, the control, the bitmaps while set and
// while clear, and whether the control draws it with the transparent colour left out.
struct SensorPicture {
  int bit;
  int control;
  uint16_t set;
  uint16_t clear;
  bool transparent;
};

// The names a device that arrives is connected with, after those the tool was started with (the
// scanner keeps its candidates): the production line's other models.
inline constexpr const char* kArrivalDeviceNames[] = {"STI\\TARVO TX-6620C USB", "STI\\TARVO   TX-6620C        ",
                                                      "STI\\TARVO Sol-R   "};

class CFactorySRToolDlg : public CToolDialog, public CAdjustmentStepHost {
 public:
  static constexpr int kTemplate = 224;
  static constexpr int kProduct = 1119;
  static constexpr int kSerial = 1325;
  static constexpr int kStartKey = 1250, kStopKey = 1251, kDownKey = 1192, kUpKey = 1193;
  static constexpr int kCover = 1318, kPowerSwitch = 1026, kDoor = 1023, kFeedSensor = 1025;
  static constexpr int kAllAdjustment = 1029;
  static constexpr int kMotor = 1311;
  static constexpr int kNewSerial = 1167;
  static constexpr int kSetSerial = 1317;
  static constexpr int kMeasureSpeed = 1319;
  static constexpr int kCount = 1332;
  static constexpr int kSpeed = 1168;
  static constexpr int kDoneMarks[4] = {1314, 1315, 1316, 1320};
  static constexpr int kGoToApplication = 1312;
  static constexpr int kSelectApplication = 1313;
  static constexpr int kClose = 2;
  static constexpr int kPollTimer = 100;
  static constexpr unsigned kPollMs = 1000;
  static constexpr int kSensorTimer = 200;
  static constexpr unsigned kSensorMs = 100;
  // Connection states.
  static constexpr int kNoDevice = 0;
  static constexpr int kConnected = 1;
  static constexpr int kMonitored = 2;

  explicit CFactorySRToolDlg(CScanner& scanner, platform::ui::HWND owner = nullptr);
  ~CFactorySRToolDlg() override;

  int ConnectionState() const { return m_State.load(); }
  bool MonitorRunning() const { return m_Monitor.joinable(); }
  bool Polling() const { return m_Polling; }
  // The last sensor word the pictures show, and the bitmap a picture control shows (0: none).
  uint32_t ShownWord() const { return m_ShownWord; }
  uint16_t ShownBitmap(int control) const;
  // Reads of the monitor that a tick of its timer has not shown yet.
  int32_t PendingUpdates() const { return m_Pending.load(); }
  // The program the hand-over starts (its full path).
  const std::string& ApplicationPath() const { return m_Application.Value(); }

  // The steps' numbering while step 1 runs.
  platform::ui::HWND Window() const override { return m_hWnd; }
  int StartStep() override { return ++m_StepNumber; }
  bool Numbering() const override { return m_AllAdjustment.load() != 0; }
  std::string NumberedText(const std::string& text) override;

  static const std::array<SensorPicture, 8>& SensorPictures();

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void RunCommand(int id);
  void AllAdjustment();
  void Motor();
  void SetSerialNumber();
  void MeasureSpeed();
  void GoToApplication();
  void SelectApplication();

  void UpdateDeviceInfo();
  void ShowDoneMark(int index, bool shown);
  void ShowPictures(uint32_t word);

  void StartMonitor();
  void StopMonitor();
  void MonitorLoop();
  void SignalMonitor();
  void OnSensorTimer();

  void StartPolling();
  void OnPollTimer();
  bool TryConnect();
  void OnDeviceArrival();
  void OnDeviceNodesChanged();
  void AfterStep();

  static platform::ui::LRESULT KeyFilter(int code, platform::WPARAM wParam, platform::LPARAM lParam);
  bool OnKey(const platform::ui::MSG& msg);

  CScanner& m_Scanner;
  std::atomic<int32_t> m_AllAdjustment{0};
  int m_StepNumber = 0;
  // A step runs on this thread: device notices then leave the scanner to it.
  int m_StepsRunning = 0;
  bool m_NoticeDuringStep = false;
  std::atomic<bool> m_Monitoring{true};
  std::atomic<int> m_State{kMonitored};
  bool m_Polling = false;
  bool m_Reconnect = false;
  COxaArchiveString m_Application;

  // The sensor monitor.
  std::thread m_Monitor;
  std::mutex m_SignalLock;
  std::condition_variable m_SignalCv;
  bool m_Signalled = false;  // guarded by m_SignalLock
  bool m_Quit = false;       // guarded by m_SignalLock
  std::atomic<uint32_t> m_Word{0};
  std::atomic<int32_t> m_Pending{0};
  // Around every use of the transport by the monitor, the polling and the device notices.
  std::mutex m_DeviceLock;

  uint32_t m_ShownWord = 0;
  std::array<uint16_t, 8> m_ShownIds{};
  bool m_PicturesShown = false;
  platform::ui::HBITMAP m_Bitmaps[256] = {};
  CTransparentStatic m_Keys[4];
  CTransparentedBmp m_Marks[4];
  platform::ui::HHOOK m_Filter = nullptr;
  platform::ui::HDEVNOTIFY m_Notification = nullptr;
};

// Runs the factory tool modally as the main window; its result.
platform::ui::INT_PTR RunFactoryTool(CScanner& scanner);

}  // namespace brisko
