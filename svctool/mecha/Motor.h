#pragma once
// One mechanical item of the scanner: the feed (main), pick and flatbed motors and the three
// solenoid switches. Each remembers what was last asked of it and sends its command on start and
// stop; a command the device refuses is dropped, the state keeps the request, so the next click
// of the same button sends the opposite command.

#include "svctool/scanner/Scanner.h"

namespace brisko {

class CMotor {
 public:
  explicit CMotor(CScanner& scanner) : m_Scanner(scanner) {}
  virtual ~CMotor() = default;
  CMotor(const CMotor&) = delete;
  CMotor& operator=(const CMotor&) = delete;

  virtual void Start() { running = 1; }
  virtual void Stop() { running = 0; }
  void SetReverse() { reverse = 1; }
  void SetForward() { reverse = 0; }
  void SetOption() { option = 1; }
  void ClearOption() { option = 0; }
  uint8_t Mode() const { return CScanner::MotorMode(reverse != 0, option != 0); }

  int running = 0;
  int reverse = 0;
  int speed = 0;
  int option = 0;

 protected:
  // The command of a start or stop; a device refusal is dropped.
  template <class F>
  void Send(F&& command) noexcept;

  CScanner& m_Scanner;
};

class CMainMotor : public CMotor {
 public:
  static constexpr int kSpeed = 200;
  explicit CMainMotor(CScanner& scanner);
  ~CMainMotor() override;
  void Start() override;
  void Stop() override;
};

class CPickMotor : public CMotor {
 public:
  explicit CPickMotor(CScanner& scanner);
  // Always stops: the motor may have been started by another object or left running.
  ~CPickMotor() override;
  void Start() override;
  void Stop() override;
};

class CFlatBetMotor : public CMotor {
 public:
  explicit CFlatBetMotor(CScanner& scanner);
  ~CFlatBetMotor() override;
  void Start() override;
  void Stop() override;
};

// A solenoid: one bit of the process's switch byte.
class CSwitch : public CMotor {
 public:
  void Start() override;
  void Stop() override;

 protected:
  CSwitch(CScanner& scanner, uint8_t bit) : CMotor(scanner), m_Bit(bit) {}
  // Turns the bit off when it is on; the derived destructors call it.
  void Release() noexcept;

 private:
  uint8_t m_Bit;
};

class CClutch : public CSwitch {
 public:
  explicit CClutch(CScanner& scanner) : CSwitch(scanner, 0x01) {}
  ~CClutch() override { Release(); }
};

class CShutter : public CSwitch {
 public:
  explicit CShutter(CScanner& scanner) : CSwitch(scanner, 0x02) {}
  ~CShutter() override { Release(); }
};

class CFlapper : public CSwitch {
 public:
  explicit CFlapper(CScanner& scanner) : CSwitch(scanner, 0x04) {}
  ~CFlapper() override { Release(); }
};

}  // namespace brisko
