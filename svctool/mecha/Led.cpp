/*
 * Combines the colour flags with the front and back switches into one command; unlit, every flag
 * in it is false.
 */
#include "svctool/mecha/Led.h"

namespace brisko {

CLED::~CLED() { Send(false); }

void CLED::Apply() { Send(true); }

void CLED::Send(bool lit) noexcept {
  const bool f = lit && front != 0;
  const bool b = lit && back != 0;
  // The destructor also comes through here, so a refusal must not leave this function.
  try {
    m_Scanner.SetLEDControl(f && red, f && green, f && blue, b && red, b && green, b && blue, lit && extra);
  } catch (const CCmdError&) {
  }
}

}  // namespace brisko
