/*
 * Runs the test dialog's device commands through a CScanner: the vendor commands take their
 * sub-code and parameter from the command table by name, while the memory read builds its own
 * command block.
 */
#include "svctool/scanner/TestCommands.h"

#include "svctool/scanner/CommandSet.h"
#include "svctool/scanner/Scanner.h"

namespace brisko {

namespace {

// A name without a table entry becomes a CCmdError, so callers use the reference without a null
// check.
const VendorCommandSpec& Command(const char* name) {
  const VendorCommandSpec* command = FindVendorCommand(name);
  if (command == nullptr) throw CCmdError(std::string("No vendor command ") + name + ".");
  return *command;
}

}  // namespace

DeraySpCount ReadDeraySpCount(CScanner& scanner) {
  const VendorCommandSpec& read = Command("ReadVendorValue");
  DeraySpCount value{};
  scanner.VendorRead(read.sub, read.parameter, value.data(), static_cast<uint32_t>(value.size()));
  return value;
}

void WriteDeraySpCount(CScanner& scanner, const DeraySpCount& value) {
  const VendorCommandSpec& write = Command("WriteVendorValue");
  scanner.VendorWrite(write.sub, write.parameter, value.data(), static_cast<uint32_t>(value.size()));
}

void ReadDFDWave(CScanner& scanner, std::span<uint8_t, kDFDWaveSize> wave) {
  const VendorCommandSpec& dump = Command("DeviceDump");
  scanner.VendorRead(dump.sub, dump.parameter, wave.data(), static_cast<uint32_t>(wave.size()));
}

void ReadMemoryInto(CScanner& scanner, uint32_t address, std::span<uint8_t> buffer) {
  const uint32_t length = static_cast<uint32_t>(buffer.size());
  // One length fills both the command block and the transfer, so the two cannot disagree.
  scanner.ExecuteIn(AddressCdb(kMemoryRead, address, length), buffer.data(), length);
}

}  // namespace brisko
