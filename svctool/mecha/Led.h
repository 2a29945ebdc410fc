#pragma once
// The sensor LEDs: which colours are lit on the front and the back sensor, sent as one command.
// The object turns every LED off when it goes.

#include "svctool/scanner/Scanner.h"

namespace brisko {

class CLED {
 public:
  explicit CLED(CScanner& scanner) : m_Scanner(scanner) {}
  virtual ~CLED();
  CLED(const CLED&) = delete;
  CLED& operator=(const CLED&) = delete;

  // FF 53 of the flags; a device refusal is dropped.
  void Apply();

  int red = 0;
  int green = 0;
  int blue = 0;
  int red2 = 0;  // kept for the dialogs that show them; no command carries them
  int green2 = 0;
  int blue2 = 0;
  int extra = 0;  // byte 2
  int front = 1;
  int back = 1;
  int spare = 0;

 private:
  void Send(bool lit) noexcept;

  CScanner& m_Scanner;
};

}  // namespace brisko
