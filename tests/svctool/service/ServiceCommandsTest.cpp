// The service dialogs' device commands as the device receives them, and what the scanner object
// makes of the answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/svctool/scanner/SimulatedScanner.h"

namespace {

using namespace scannertest;
using Bytes = std::vector<uint8_t>;

class ServiceCommands : public SimulatedScanner {};

TEST_F(ServiceCommands, EachCommandGoesOutAsItsBlock) {
  StartDevice();
  CScanner scanner;
  Connect(scanner);
  // cdb holds the ten command bytes as the device gets them, dataOut the bytes sent along with
  // them, empty for a read. dataLength is the size of the transfer in either direction.
  struct Case {
    const char* name;
    std::function<void(CScanner&)> send;
    Bytes cdb;
    Bytes dataOut;
    uint32_t dataLength;
  };
  // Numbers are sent high byte first. Module 300 is 0x012C and fills bytes 4 and 5; the transfer
  // length ends in byte 8, 0x18 for 24 bytes. Both registration pairs share the commands 0x47 and
  // 0x48 and are told apart by byte 5: 0 for the plain pair, 1 for the imprinter's. Signed values
  // go out as two's complement, so -47 is 0xFFD1. The discharge passes on the low four bits alone:
  // 0x8F becomes 0x0F.
  const Case cases[] = {
      {"module 2", [](CScanner& s) { std::string n, v; s.GetModuleVersion(2, n, v); },
       {0xFF, 0, 0xCF, 0, 0, 2, 0, 0, 0x18, 0}, {}, 24},
      {"module 300", [](CScanner& s) { std::string n, v; s.GetModuleVersion(300, n, v); },
       {0xFF, 0, 0xCF, 0, 0x01, 0x2C, 0, 0, 0x18, 0}, {}, 24},
      {"registration read", [](CScanner& s) { s.GetResistData(); }, {0xFF, 0, 0x47, 0, 0, 0, 0, 0, 4, 0}, {}, 4},
      {"registration write", [](CScanner& s) { s.SetResistData(0x1234, 0xFFFB); },
       {0xFF, 0, 0x48, 0, 0, 0, 0, 0, 4, 0}, {0x12, 0x34, 0xFF, 0xFB}, 4},
      {"imprinter pair read", [](CScanner& s) { s.GetImprinterResistData(); },
       {0xFF, 0, 0x47, 0, 0, 1, 0, 0, 4, 0}, {}, 4},
      {"imprinter pair write", [](CScanner& s) { s.SetImprinterResistData(-47, 118); },
       {0xFF, 0, 0x48, 0, 0, 1, 0, 0, 4, 0}, {0xFF, 0xD1, 0x00, 0x76}, 4},
      {"imprinter status", [](CScanner& s) { s.GetImprinterStatus(); }, {0xFF, 0, 0xD6, 0, 0, 0, 0, 0, 10, 0}, {}, 10},
      {"imprinter discharge", [](CScanner& s) { s.ImprinterDischarge(0x8F); },
       {0xFF, 0, 0xCC, 0, 0, 0, 0, 0, 1, 0}, {0x0F}, 1},
      {"sleep time", [](CScanner& s) { s.GetSleepModeTime(); }, {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, {}, 128},
      {"maximum length", [](CScanner& s) { s.GetMaxDocumentLength(); },
       {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, {}, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the commands of connecting and of the previous case, since the checks look at the
    // front of the list.
    ClearReceived();
    c.send(scanner);
    const auto received = Received();
    ASSERT_FALSE(received.empty());
    // The first command is the one compared; whatever a call sends after it is not checked.
    EXPECT_EQ(received.front().cdb, c.cdb);
    EXPECT_EQ(received.front().dataLength, c.dataLength);
    EXPECT_EQ(received.front().dataOut, c.dataOut);
  }
}

TEST_F(ServiceCommands, TheModuleListEndsAtTheFirstIndexWithoutAModule) {
  m470sim::DeviceOptions options;
  // The first module's texts have 16 and 8 characters, together the 24 bytes of the answer, so
  // neither leaves room for a terminator and both must come back uncut and unmixed. The second has
  // a name but no version.
  options.modules = {{"SIXTEEN-CHARS-NM", "EIGHTCHR"}, {"B", ""}};
  StartDevice(options);
  CScanner scanner;
  Connect(scanner);
  struct Case {
    uint32_t index;
    int found;
    std::string name, version;
  };
  // An empty version does not end the list, as index 1 is still found. Index 2 is the first one
  // past the end, and 99 lies far beyond it; both leave the two strings empty.
  const Case cases[] = {{0, 1, "SIXTEEN-CHARS-NM", "EIGHTCHR"}, {1, 1, "B", ""}, {2, 0, "", ""}, {99, 0, "", ""}};
  for (const Case& c : cases) {
    std::string name, version;
    EXPECT_EQ(scanner.GetModuleVersion(c.index, name, version), c.found) << c.index;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(version, c.version);
  }
  // A device that refuses the command has no module either; the error goes no further.
  m_Simulator->GetDevice().SetReady(false);
  std::string name, version;
  // A refused command gives the same 0 as a missing module, so a caller cannot tell the two apart
  // by the result.
  EXPECT_EQ(scanner.GetModuleVersion(0, name, version), 0);
}

TEST_F(ServiceCommands, TheImprinterStatusAndTheRegistrationPairsReadAsTheDeviceHasThem) {
  StartDevice();
  CScanner scanner;
  Connect(scanner);
  using Status = CScanner::ImprinterStatus;
  // The first value stays 0 throughout; the two flags follow the arguments of SetImprinter in the
  // same order.
  EXPECT_EQ(scanner.GetImprinterStatus(), (Status{0, false, false}));
  m_Simulator->GetDevice().SetImprinter(true, false);
  EXPECT_EQ(scanner.GetImprinterStatus(), (Status{0, true, false}));
  m_Simulator->GetDevice().SetImprinter(true, true);
  EXPECT_EQ(scanner.GetImprinterStatus(), (Status{0, true, true}));

  // Both pairs are written before either is read, so a mix-up between them would show. The same
  // kind of bits is read in two ways: 0xFFFB stays 65531 in the unsigned pair, while 0xFFD1 comes
  // back as -47 in the signed one.
  scanner.SetResistData(0xFFFB, 300);
  scanner.SetImprinterResistData(-47, 118);
  EXPECT_EQ(scanner.GetResistData(), (std::array<uint16_t, 2>{0xFFFB, 300})) << "unsigned";
  EXPECT_EQ(scanner.GetImprinterResistData(), (std::array<int16_t, 2>{-47, 118})) << "signed";
}

}  // namespace

namespace {

TEST_F(ServiceCommands, ClearingTheCountersZeroesTheirBytesAndKeepsTheRestOfBankZero) {
  StartDevice();
  CScanner scanner;
  Connect(scanner);
  wire::ServiceDataPage written(scanner.ReadServiceDataBank(0));
  // Neighbouring bytes get different values, so a shifted or overwritten byte is noticed. The
  // product wraps at 256: byte 73 becomes 7 * 73 + 1 = 512, which is stored as 0, but the other
  // bytes of its counter are not 0.
  for (size_t i = 0; i < written.Bytes().size(); ++i) written.Bytes()[i] = static_cast<uint8_t>(i * 7 + 1);
  // Set after the pattern, which would otherwise overwrite it.
  written.SetSerialNumber("M470-0042");
  scanner.WriteServiceDataBank(0, written.Bytes());
  // What the device keeps of the page (it owns some of its fields).
  const wire::ServiceDataPage before(scanner.ReadServiceDataBank(0));
  // Were this counter already 0, the clearing below would prove nothing for it.
  ASSERT_NE(before.Get(wire::ServiceField::JamCountP02), 0u);

  scanner.ClearCounters();
  const wire::ServiceDataPage after(scanner.ReadServiceDataBank(0));
  // Start offsets of the cleared counters, each four bytes long. They form three runs: bytes 4 to
  // 7, 28 to 43 and 68 to 91.
  const std::vector<size_t> cleared = {4, 28, 32, 36, 40, 68, 72, 76, 80, 84, 88};
  // The whole bank is compared byte by byte, so a clear that runs past the end of a counter fails
  // at the exact offset.
  for (size_t offset = 0; offset < after.Bytes().size(); ++offset) {
    const bool isCleared = std::any_of(cleared.begin(), cleared.end(),
                                       [offset](size_t field) { return offset >= field && offset < field + 4; });
    EXPECT_EQ(after.Bytes()[offset], isCleared ? 0 : before.Bytes()[offset]) << "byte " << offset;
  }
  EXPECT_EQ(after.SerialNumber(), "M470-0042");
}

}  // namespace
