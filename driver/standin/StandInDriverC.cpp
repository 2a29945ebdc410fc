/*
 * Supplies the model's name strings and its capability table to the framework, and passes string
 * ids it does not know on to the base class.
 */
#include "driver/standin/StandInDriverC.h"

#include <new>

#include "driver/caps/CapsTableM470.h"
#include "framework/driver/SDKDriverFactory.h"

StandInDriverC::StandInDriverC() : m_Tags(this) {}

StandInDriverC::~StandInDriverC() = default;

const char* StandInDriverC::GetStringResource(uint32_t id) const {
  switch (id) {
    case 128:
      return "Tarvo M-470 Driver (framework stand-in)";
    case 470:
      return "Tarvo M-470";
    default:
      return SDKDriverBaseC::GetStringResource(id);
  }
}

const SDKCapsEntry* StandInDriverC::GetCapabilities() const { return CapsTableM470(); }

// A failed allocation of the object gives null, not std::bad_alloc.
SDKDriverBaseC* CreateDriverObject() { return new (std::nothrow) StandInDriverC(); }
