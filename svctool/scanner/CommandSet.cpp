/*
 * Finds vendor commands by exact, case-sensitive name and builds their blocks.
 */
#include "svctool/scanner/CommandSet.h"

#include <cstring>

namespace brisko {

const VendorCommandSpec* FindVendorCommand(const char* name) {
  for (const VendorCommandSpec& spec : kVendorCommands) {
    if (std::strcmp(spec.name, name) == 0) return &spec;
  }
  return nullptr;
}

CCDB MakeVendorCdb(uint8_t sub, uint32_t parameter, uint32_t length) {
  CCDB cdb = MakeCdb(kVendor);
  // ReadDFDData becomes FF 00 20, 00 00 00, 00 00 40, 00, as its length 64 is 0x40.
  cdb.SetByte(2, sub);
  cdb.Set3Bytes(3, parameter);
  cdb.Set3Bytes(6, length);
  return cdb;
}

}  // namespace brisko
