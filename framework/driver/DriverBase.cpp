// Identity of the driver object and the device references of its start.
#include <cctype>

#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/device/SDKDevC.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"

std::string SDKDriverBaseC::ModuleNameUpper() {
  std::string name;
  try {
    name = SDKGetModuleName();
  } catch (int) {
    // A module without a name: the names built from it are then empty.
  }
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

void SDKDriverBaseC::AddDeviceReference() { GetDevice().AddRef(); }

void SDKDriverBaseC::ReleaseDeviceReference() { GetDevice().Release(); }

int32_t SDKDriverBaseC::GetDeviceReferences() const { return GetDevice().GetRefCount(); }

void SDKDriverBaseC::SetTagLongIfDeclared(uint32_t number, int32_t value) {
  if (SDKTagBaseC* tag = FindTag(number)) tag->SetLong(0, value);
}
