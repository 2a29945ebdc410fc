/*
 * Turns the start and stop requests of the motors and switches into scanner commands. Each method
 * records the request in `running` before sending, so the state holds even when the device
 * refuses.
 */
#include "svctool/mecha/Motor.h"

namespace brisko {

template <class F>
void CMotor::Send(F&& command) noexcept {
  // Only CCmdError is swallowed; any other exception would end the program, as the function is
  // noexcept.
  try {
    command();
  } catch (const CCmdError&) {
  }
}

CMainMotor::CMainMotor(CScanner& scanner) : CMotor(scanner) {
  speed = kSpeed;
  option = 1;
}

CMainMotor::~CMainMotor() {
  // Unlike the pick and flatbed motors, this one is stopped only if this object started it.
  if (running) CMainMotor::Stop();
}

void CMainMotor::Start() {
  running = 1;
  Send([this] { m_Scanner.DriveMainMotor(uint16_t(speed), Mode()); });
}

void CMainMotor::Stop() {
  running = 0;
  Send([this] { m_Scanner.StopMainMotor(); });
}

CPickMotor::CPickMotor(CScanner& scanner) : CMotor(scanner) { option = 1; }

CPickMotor::~CPickMotor() { CPickMotor::Stop(); }

void CPickMotor::Start() {
  running = 1;
  Send([this] { m_Scanner.DrivePickMotor(uint16_t(speed), Mode()); });
}

void CPickMotor::Stop() {
  running = 0;
  Send([this] { m_Scanner.StopPickMotor(); });
}

CFlatBetMotor::CFlatBetMotor(CScanner& scanner) : CMotor(scanner) { option = 1; }

CFlatBetMotor::~CFlatBetMotor() { CFlatBetMotor::Stop(); }

void CFlatBetMotor::Start() {
  running = 1;
  Send([this] { m_Scanner.StartFlatbedMotor(Mode()); });
}

void CFlatBetMotor::Stop() {
  running = 0;
  Send([this] { m_Scanner.StopFlatbedMotor(); });
}

void CSwitch::Start() {
  running = 1;
  Send([this] { m_Scanner.SetSwitchBits(m_Bit, true); });
}

void CSwitch::Stop() {
  running = 0;
  Send([this] { m_Scanner.SetSwitchBits(m_Bit, false); });
}

// Called from the derived destructors, where `running` and m_Bit are still alive.
void CSwitch::Release() noexcept {
  if (running) CSwitch::Stop();
}

}  // namespace brisko
