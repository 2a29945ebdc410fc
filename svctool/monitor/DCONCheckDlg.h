#pragma once
// The DCON check (153): the board check of the drive controller. A poller reads the sensor status
// every 100 ms and the dialog's timer shows six of its bits as pictures; the feed motor runs at the
// chosen speed and mode (a change while it runs restarts it with the new values); the sensor LEDs
// are switched by colour and side; and the administrator opens the AD converter monitor and the
// feed sensor adjustment from here. Closing drains the panel's pending events; the motors stop and
// the LEDs go off with the dialog object. Device errors are never shown.

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/sync/Event.h"
#include "svctool/mecha/Led.h"
#include "svctool/mecha/Motor.h"
#include "svctool/service/ServiceDialog.h"

namespace brisko {

// One sensor picture: its static, the bit of the status word (s0 the most significant byte) and
// its bitmaps.
struct SensorPicture {
  int control;
  uint32_t bit;
  int setBitmap;
  int clearBitmap;
};

// The controls of one motor and the texts of its start/stop button.
struct MotorControls {
  int startStop;
  int speed;
  int colour;
  int direction;
  int colourButton;
  int directionButton;
  const char* startText;
  const char* stopText;
};

class CDCONCheckDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 153;
  static constexpr const char* kCaption = "Dcon Check";
  static constexpr int kClose = 8;
  static constexpr int kADCon = 1165;
  static constexpr int kFeedSensor = 1401;
  static constexpr int kUSS = 1901;
  static constexpr int kDFDSetting = 1900;
  static constexpr int kFeedSensorEdit = 1232;
  static constexpr int kRed = 1120;
  static constexpr int kGreen = 1121;
  static constexpr int kBlue = 1122;
  static constexpr int kFront = 1123;
  static constexpr int kBack = 1124;
  static constexpr platform::ui::UINT_PTR kPictureTimer = 100;
  static constexpr unsigned kPictureMs = 100;
  static constexpr unsigned kPollMs = 100;

  CDCONCheckDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);
  ~CDCONCheckDlg() override;

  static const std::array<SensorPicture, 6>& Pictures();
  static const MotorControls& FeedMotorControls();
  static const MotorControls& SeparationMotorControls();

  // Status reads the poller has finished, and the word the last one left.
  uint32_t StatusReads() const { return m_StatusReads.load(); }
  uint32_t StatusWord() const { return m_Status.load(); }
  // The bitmap picture i shows for a set or a clear bit (null before the dialog opens).
  platform::ui::HBITMAP PictureBitmap(size_t i, bool set) const { return set ? m_SetBitmaps[i] : m_ClearBitmaps[i]; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void FillMotorLists(const MotorControls& controls);
  void StartPoller();
  void StopPoller();
  void Poll();
  void ShowPictures();
  // The motor of a control, and its controls; null when the control is no motor's.
  CMotor* MotorOf(int control, const MotorControls** controls);
  bool OnMotorCommand(int id, int notifyCode);
  void ToggleMotor(CMotor& motor, const MotorControls& controls);
  // A change of the motor's values: a running motor stops before it and starts again after it.
  template <class F>
  void ChangeMotor(CMotor& motor, F&& change);
  void OnSpeed(CMotor& motor, const MotorControls& controls);
  void OnColour(CMotor& motor, const MotorControls& controls);
  void OnDirection(CMotor& motor, const MotorControls& controls);
  void OnColourButton(CMotor& motor, const MotorControls& controls);
  void OnDirectionButton(CMotor& motor, const MotorControls& controls);
  void OnLed(int id);
  void FreeBitmaps();

  std::atomic<uint32_t> m_Status{0};
  std::atomic<uint32_t> m_StatusReads{0};
  platform::Event m_StopPoller{platform::EventReset::Auto};
  std::thread m_Poller;
  std::array<platform::ui::HBITMAP, 6> m_SetBitmaps{};
  std::array<platform::ui::HBITMAP, 6> m_ClearBitmaps{};
  // Destroyed in the reverse order: the feed, separation and flatbed motors stop, then the LEDs go
  // off.
  CLED m_Led;
  CFlatBetMotor m_FlatBetMotor;
  CPickMotor m_PickMotor;
  CMainMotor m_MainMotor;
};

}  // namespace brisko
