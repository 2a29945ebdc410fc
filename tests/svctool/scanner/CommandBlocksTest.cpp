// Every command block the scanner object sends, as the device receives it.

#include <functional>

#include "svctool/scanner/CommandSet.h"
#include "tests/svctool/scanner/SimulatedScanner.h"

namespace {

using namespace scannertest;
using Bytes = std::vector<uint8_t>;

// Sends scanner calls to a simulated device and compares the command block, data bytes and
// transfer length the device recorded with written-out expectations. Each test connects one
// CScanner and clears the device's log before sending, so that what the log then holds comes from
// the call under test. One connection serves a whole table of calls, so a command that restarts
// the device has to be followed by a reconnect before the next row can work. BlockCase rows pair a
// call with its expected bytes, the vendor test takes its calls from the tool's own command table,
// and the flash test looks at how a long write is split.
struct BlockCase {
  const char* name;
  std::function<void(CScanner&)> send;
  // Compared as a whole vector, so a six-byte form sent in place of a ten-byte one fails as well.
  Bytes cdb;
  // Stays empty for rows that read or move no data.
  Bytes dataOut;
  // Counts the data in either direction: 36 for an INQUIRY asking for 36 bytes, and the size of
  // dataOut for rows that send.
  uint32_t dataLength;
};

// Consecutive values make a lost, shifted or swapped byte show in the comparison. Sequence(52)
// runs from 1 to 52; the cast would wrap past 255, which the longest pattern here, 128 bytes, does
// not reach.
Bytes Sequence(size_t n, uint8_t first = 1) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

class CommandBlocks : public SimulatedScanner {
 protected:
  // Sends one command and returns the first block the device received for it (failures are the
  // device's business here: some commands are not the simulator's).
  m470sim::ReceivedCommand SendOne(CScanner& scanner, const std::function<void(CScanner&)>& send) {
    // Connecting and earlier rows have already filled the log, and front() below would return one
    // of their blocks.
    ClearReceived();
    // Just CCmdError is swallowed; an exception of another type still fails the test.
    try {
      send(scanner);
    } catch (const CCmdError&) {
    }
    // Taken before the reconnect below, which sends commands of its own.
    const auto received = Received();
    // front() on an empty vector is undefined, so a call that sent nothing yields a default
    // command and fails in the caller's comparison.
    if (received.empty()) return {};
    // A reset or an initialisation restarts the device (at once here): connect again, as the
    // tool's arrival wait does.
    const auto& cdb = received.front().cdb;
    // The size test comes first because six-byte blocks pass through here too. Byte 2 holds the
    // vendor sub-code.
    if (cdb.size() == 10 && cdb[0] == 0xFF && (cdb[2] == m470sim::kServiceReselect || cdb[2] == m470sim::kServiceInitialise)) {
      scanner.Close();
      // An EXPECT, since the ASSERT macros can only be used in functions returning void.
      EXPECT_EQ(scanner.Connect(0), 1);
    }
    return received.front();
  }
  // With no delay a restarted device is back for the Connect that SendOne makes right after it.
  // Tests that send restarting commands need this start instead of the plain StartDevice.
  void StartRestartingDevice() {
    StartDevice();
    m_Simulator->GetDevice().SetReenumerateMs(0);
  }
};

TEST_F(CommandBlocks, EachCommandGoesOutAsItsBlock) {
  StartRestartingDevice();
  CScanner scanner;
  Connect(scanner);
  // The sizes are the lengths expected in the blocks: 52 is 0x34, 20 is 0x14, 90 is 0x5A, 40 is
  // 0x28 and 128 is 0x80. The lambdas below capture these patterns by reference, so they have to
  // live as long as the table.
  const Bytes window = Sequence(52);
  const Bytes mode = Sequence(20);
  const Bytes imprinter = Sequence(90);
  const Bytes adjust = Sequence(40);
  const Bytes serviceBank = Sequence(128);
  // Addresses and lengths go out with the high byte first: reading 0x12345 bytes puts 01 23 45 in
  // bytes 6 to 8, and a unit of 1200 is sent as 04 B0. A simplex side is cut to its low byte, 510
  // (0x1FE) giving FE and 0x103 giving 03, but 253 goes out as FE and not as its own FD. On the
  // panel the character '7' becomes the number 7, a letter becomes 0, and blinking puts 2 in byte
  // 2.
  const BlockCase cases[] = {
      {"TEST UNIT READY", [](CScanner& s) { s.TestUnitReady(); }, {0x00, 0, 0, 0, 0, 0}, {}, 0},
      {"INQUIRY", [](CScanner& s) { s.Inquiry(36); }, {0x12, 0, 0, 0, 0x24, 0}, {}, 36},
      {"INQUIRY 96", [](CScanner& s) { s.Inquiry(96); }, {0x12, 0, 0, 0, 0x60, 0}, {}, 96},
      {"INQUIRY page F0", [](CScanner& s) { s.ReadDeviceInfo(); }, {0x12, 0x01, 0xF0, 0, 0x1E, 0}, {}, 30},
      {"MODE SELECT", [](CScanner& s) { s.SetMeasurementUnit(1200); }, {0x15, 0x10, 0, 0, 0x0C, 0},
       {0, 0, 0, 0, 0x03, 0x06, 0, 0, 0x04, 0xB0, 0, 0}, 12},
      {"RESERVE UNIT", [](CScanner& s) { s.ReserveUnit(); }, {0x16, 0, 0, 0, 0, 0}, {}, 0},
      {"RELEASE UNIT", [](CScanner& s) { s.ReleaseUnit(); }, {0x17, 0, 0, 0, 0, 0}, {}, 0},
      {"SCAN duplex side 0", [](CScanner& s) { s.Scan(true, 0); }, {0x1B, 0, 0, 0, 2, 0}, {0x00, 0x01}, 2},
      {"SCAN duplex side 255", [](CScanner& s) { s.Scan(true, 255); }, {0x1B, 0, 0, 0, 2, 0}, {0xFF, 0xFF}, 2},
      {"SCAN simplex side 510", [](CScanner& s) { s.Scan(false, 510); }, {0x1B, 0, 0, 0, 1, 0}, {0xFE}, 1},
      {"SCAN simplex side 253", [](CScanner& s) { s.Scan(false, 253); }, {0x1B, 0, 0, 0, 1, 0}, {0xFE}, 1},
      {"SCAN simplex side 0x103", [](CScanner& s) { s.Scan(false, 0x103); }, {0x1B, 0, 0, 0, 1, 0}, {0x03}, 1},
      {"RECEIVE DIAGNOSTIC", [](CScanner& s) { s.ReceiveDiagnostic(); }, {0x1C, 0, 0, 0, 8, 0}, {}, 8},
      {"SET WINDOW", [&](CScanner& s) { s.SetWindow(window); }, {0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0}, window, 52},
      {"read scan-mode page", [](CScanner& s) { s.ReadScanModePage(); }, {0xD5, 0x10, 0x32, 0, 0x14, 0}, {}, 20},
      {"DEFINE SCAN MODE", [&](CScanner& s) { s.DefineScanMode(mode); }, {0xD6, 0x10, 0, 0, 0x14, 0}, mode, 20},
      {"DEFINE SCAN MODE imprinter", [&](CScanner& s) { s.DefineImprinterScanMode(imprinter); },
       {0xD6, 0x10, 0, 0, 0x5A, 0}, imprinter, 90},
      {"READ image", [](CScanner& s) { Bytes b(0x12345); s.ReadImage(b); },
       {0x28, 0, 0x00, 0, 0, 0, 0x01, 0x23, 0x45, 0}, {}, 0x12345},
      {"READ size information", [](CScanner& s) { s.ReadSizeInfo(); }, {0x28, 0, 0x80, 0, 0, 0, 0, 0, 0x10, 0}, {}, 16},
      {"READ panel", [](CScanner& s) { s.ReadPanelPage(); }, {0x28, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0}, {}, 8},
      {"SEND panel job 7 blinking", [](CScanner& s) { s.SetPanelJobNumber(true, '7'); },
       {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0}, {0, 0, 2, 7, 0, 0, 0, 0}, 8},
      {"SEND panel letter", [](CScanner& s) { s.SetPanelJobNumber(false, 'x'); },
       {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 8},
      {"SEND panel blink", [](CScanner& s) { s.BlinkPowerLED(true); }, {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0},
       {0, 0, 2, 0, 0, 0, 0, 0}, 8},
      {"READ service data 0", [](CScanner& s) { s.ReadServiceDataBank(0); },
       {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, {}, 128},
      {"READ service data 1", [](CScanner& s) { s.ReadServiceDataBank(1); },
       {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, {}, 128},
      {"SEND service data 1", [&](CScanner& s) { s.WriteServiceDataBank(1, std::span<const uint8_t, 128>(serviceBank.data(), 128)); },
       {0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, serviceBank, 128},
      {"READ double-feed status", [](CScanner& s) { s.ReadDFDStatus(); },
       {0x28, 0, 0x99, 0, 0, 0, 0, 0, 0x10, 0}, {}, 16},
      {"flash erase", [](CScanner& s) { s.EraseFlashBlock(0x10060000); }, {0x2C, 0, 0x10, 0x06, 0, 0, 0, 0, 0, 0}, {}, 0},
      {"flash read", [](CScanner& s) { s.ReadFlash(0x10080000, 40); }, {0x2E, 0, 0x10, 0x08, 0, 0, 0, 0, 0x28, 0}, {}, 40},
      {"OBJECT POSITION feed", [](CScanner& s) { s.FeedPaper(); }, {0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}, {}, 0},
      {"OBJECT POSITION type 12", [](CScanner& s) { s.ObjectPosition(12); }, {0x31, 4, 0, 0, 0, 0, 0, 0, 0, 0}, {}, 0},
      {"memory read", [](CScanner& s) { s.ReadMemory(0x05FFFFC2, 2); }, {0x3B, 0, 0x05, 0xFF, 0xFF, 0xC2, 0, 0, 2, 0}, {}, 2},
      {"memory write", [](CScanner& s) { s.WriteMemory(0x0E000056, Bytes{0xAB, 0xCD}); },
       {0x3C, 0, 0x0E, 0, 0, 0x56, 0, 0, 2, 0}, {0xAB, 0xCD}, 2},
      {"read adjust data", [](CScanner& s) { s.ReadAdjustData(); }, {0xE0, 0, 0, 0, 0, 3, 0, 0, 0x28, 0}, {}, 40},
      {"write adjust data", [&](CScanner& s) { s.WriteAdjustData(adjust); }, {0xE1, 0, 0, 0, 0, 3, 0, 0, 0x28, 0}, adjust, 40},
      {"vendor read", [](CScanner& s) { uint8_t b[24]; s.VendorRead(0xCF, 2, b, 24); },
       {0xFF, 0, 0xCF, 0, 0, 2, 0, 0, 0x18, 0}, {}, 24},
      {"vendor write", [](CScanner& s) { const uint8_t b[1] = {1}; s.VendorWrite(0x80, 0x51, b, 1); },
       {0xFF, 0, 0x80, 0, 0, 0x51, 0, 0, 1, 0}, {1}, 1},
      {"vendor command", [](CScanner& s) { s.VendorCommand(0xC7); }, {0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0}, {}, 0},
      {"light adjustment block", [](CScanner& s) { s.ReadLightAdjMode(); }, {0xFF, 0, 0x1E, 0, 0, 0, 0, 0, 0xB0, 0}, {}, 176},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    const m470sim::ReceivedCommand got = SendOne(scanner, c.send);
    // Expectations that don't abort let the remaining rows run after a mismatch.
    EXPECT_EQ(got.cdb, c.cdb);
    EXPECT_EQ(got.dataLength, c.dataLength);
    EXPECT_EQ(got.dataOut, c.dataOut);
  }
}

// The vendor table as data: each named sub-command goes out with its sub-code, parameter and length.
TEST_F(CommandBlocks, TheVendorTableSendsEachSubCommandWithItsLength) {
  StartRestartingDevice();
  CScanner scanner;
  Connect(scanner);
  // Carries the block alone: the sub-code is in byte 2, the parameter in byte 5 and the length in
  // bytes 7 and 8, so DeviceDump's 04 00 asks for 1024 bytes.
  struct Named {
    const char* name;
    Bytes cdb;
  };
  // A sub-code does not identify a row by itself. 0x47 appears with parameters 0 and 1, and 0x5E
  // with lengths 3 and 8, which is why the lookup below goes by name.
  const Named named[] = {
      {"DumpAnapro", {0xFF, 0, 0x10, 0, 0, 0, 0, 0, 0x20, 0}},
      {"ReadLightAdjMode", {0xFF, 0, 0x1E, 0, 0, 0, 0, 0, 0xB0, 0}},
      {"WriteLightAdjMode", {0xFF, 0, 0x1F, 0, 0, 0, 0, 0, 0xB0, 0}},
      {"ReadDFDData", {0xFF, 0, 0x20, 0, 0, 0, 0, 0, 0x40, 0}},
      {"WriteDFDData", {0xFF, 0, 0x21, 0, 0, 0, 0, 0, 0x40, 0}},
      {"ReadAnalogData", {0xFF, 0, 0x29, 0, 0, 0, 0, 0, 0x80, 0}},
      {"GetResistData", {0xFF, 0, 0x47, 0, 0, 0, 0, 0, 0x04, 0}},
      {"GetImprinterResistData", {0xFF, 0, 0x47, 0, 0, 0x01, 0, 0, 0x04, 0}},
      {"SetResistData", {0xFF, 0, 0x48, 0, 0, 0, 0, 0, 0x04, 0}},
      {"SetImprinterResistData", {0xFF, 0, 0x48, 0, 0, 0x01, 0, 0, 0x04, 0}},
      {"GetFeedSensorValue", {0xFF, 0, 0x4D, 0, 0, 0, 0, 0, 0x02, 0}},
      {"SetFeedSensorValue", {0xFF, 0, 0x4E, 0, 0, 0, 0, 0, 0x02, 0}},
      {"DriveMainMotor", {0xFF, 0, 0x50, 0, 0, 0, 0, 0, 0x03, 0}},
      {"ReadSensorStatus", {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 0x04, 0}},
      {"SetLEDControl", {0xFF, 0, 0x53, 0, 0, 0, 0, 0, 0x05, 0}},
      {"ReadADValues", {0xFF, 0, 0x55, 0, 0, 0, 0, 0, 0x10, 0}},
      {"DrivePickMotor", {0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 0x03, 0}},
      {"DriveMotorEx", {0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 0x08, 0}},
      {"SetSwitchBits", {0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 0x01, 0}},
      {"DriveFlatbedMotor", {0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 0x03, 0}},
      {"Boot", {0xFF, 0, 0x65, 0, 0, 0, 0, 0, 0, 0}},
      {"ChangeBootMode", {0xFF, 0, 0x66, 0, 0, 0, 0, 0, 0, 0}},
      {"SetDFDCalByte", {0xFF, 0, 0x80, 0, 0, 0x51, 0, 0, 0x01, 0}},
      {"GetDFDCalByte", {0xFF, 0, 0x80, 0, 0, 0x50, 0, 0, 0x01, 0}},
      {"DeviceDump", {0xFF, 0, 0x80, 0, 0, 0xFF, 0, 0x04, 0, 0}},
      {"RegistrationSelfAdjust", {0xFF, 0, 0xAF, 0, 0, 0, 0, 0, 0, 0}},
      {"ReadVendorValue", {0xFF, 0, 0xB0, 0, 0, 0, 0, 0, 0x06, 0}},
      {"WriteVendorValue", {0xFF, 0, 0xB1, 0, 0, 0, 0, 0, 0x06, 0}},
      {"SetChecksumRange", {0xFF, 0, 0xB2, 0, 0, 0, 0, 0, 0x0C, 0}},
      {"GetChecksum", {0xFF, 0, 0xB3, 0, 0, 0, 0, 0, 0x0C, 0}},
      {"Reselect", {0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0}},
      {"SetDFDAdjustMode", {0xFF, 0, 0xC9, 0, 0, 0, 0, 0, 0x01, 0}},
      {"ImprinterDischarge", {0xFF, 0, 0xCC, 0, 0, 0, 0, 0, 0x01, 0}},
      {"GetModuleVersion", {0xFF, 0, 0xCF, 0, 0, 0, 0, 0, 0x18, 0}},
      {"GetImprinterStatus", {0xFF, 0, 0xD6, 0, 0, 0, 0, 0, 0x0A, 0}},
      {"Initialize", {0xFF, 0, 0xFC, 0, 0, 0, 0, 0, 0, 0}},
  };
  // A command added to the tool's table without an expectation here makes the counts differ and
  // stops the test.
  ASSERT_EQ(std::size(named), std::size(brisko::kVendorCommands)) << "every row of the table";
  for (const Named& n : named) {
    SCOPED_TRACE(n.name);
    const brisko::VendorCommandSpec* spec = brisko::FindVendorCommand(n.name);
    ASSERT_NE(spec, nullptr);
    const m470sim::ReceivedCommand got = SendOne(scanner, [&](CScanner& s) {
      // One zero-filled buffer serves both directions. Its contents don't matter, as this test
      // compares no data bytes.
      Bytes data(spec->length);
      switch (spec->transfer) {
        case brisko::Transfer::In:
          s.VendorRead(spec->sub, spec->parameter, data.data(), spec->length);
          break;
        case brisko::Transfer::Out:
          s.VendorWrite(spec->sub, spec->parameter, data.data(), spec->length);
          break;
        case brisko::Transfer::None:
          s.VendorCommand(spec->sub, spec->parameter);
          break;
      }
    });
    // Must not abort on a mismatch, because the reconnect after Boot is still needed by the rows
    // that follow.
    EXPECT_EQ(got.cdb, n.cdb);
    // Boot restarts the device into its boot loader, which enumerates anew: the tool connects again.
    if (spec->sub == 0x65) {
      scanner.Close();
      // SendOne's plain Connect(0) would try to identify the device, so Boot is handled here with
      // its own flags. Later rows use this connection until one of them makes SendOne connect
      // again.
      ASSERT_EQ(scanner.Connect(CScanner::kConnectNoIdentify | CScanner::kConnectBootMode), 1);
    }
  }
}

// 2500 bytes are more than two pieces' worth, so the limit already shows in the first block: its
// length is 04 00, or 1024, where an unsplit write would carry 09 C4.
TEST_F(CommandBlocks, FlashGoesInPiecesOfAtMostAKilobyte) {
  StartDevice();
  CScanner scanner;
  Connect(scanner);
  ClearReceived();
  try {
    scanner.WriteFlash(0x10080000, Bytes(2500, 0x5A));
  } catch (const CCmdError&) {
  }
  std::vector<Bytes> writes;
  for (const auto& c : Received()) {
    // Other commands may stand in the log beside the writes, so blocks are picked by opcode; the
    // empty check protects cdb[0].
    if (!c.cdb.empty() && c.cdb[0] == 0x2D) writes.push_back(c.cdb);
  }
  // The simulated device has no flash: it refuses the first piece, which ends the transfer.
  ASSERT_EQ(writes.size(), 1u);
  // The address 0x10080000 fills bytes 2 to 5, high byte first.
  EXPECT_EQ(writes[0], (Bytes{0x2D, 0, 0x10, 0x08, 0, 0, 0, 0x04, 0, 0}));
}

}  // namespace
