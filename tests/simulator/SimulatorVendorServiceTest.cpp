// The service tool's vendor sub-codes of the simulated M-470: the module list its option gives,
// the imprinter, and the registration pairs it keeps in its state file across a restart.

#include <gtest/gtest.h>

#include <string>

#include "simulator/Client.h"
#include "simulator/Simulator.h"
#include "simulator/StateStore.h"
#include "tests/simulator/SimHost.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/simulator/VerbOption.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace simtest;
using Bytes = std::vector<uint8_t>;

// Exercises the vendor command 0xFF, whose third byte selects the function and whose sixth and
// ninth carry the parameter and the length. Options given to the simulator change what the device
// reports, and the tests read the result back through a port, as the tool would. The registration
// pairs are followed further: through two runs of the simulator as a separate program, and through
// the text form of the state file, including a text that lacks them.
Bytes Vendor(uint8_t sub, uint8_t parameter, uint8_t length) { return {0xFF, 0, sub, 0, 0, parameter, 0, 0, length, 0}; }

// Gives a module as "name/version" from its 24-byte record of 16 and 8 characters. Each field is
// cut at its first zero byte, or taken whole when it has none, as with a name of exactly 16
// characters. An all-zero record therefore reads as "/".
std::string Module(m470sim::Port& port, uint8_t index) {
  const Reply r = In(port, Vendor(0xCF, index, 24), 24);
  EXPECT_EQ(r.status, wire::kStiStatusGood);
  if (r.data.size() != 24) return "(short)";
  const auto text = [&](size_t from, size_t size) {
    std::string t(r.data.begin() + static_cast<long>(from), r.data.begin() + static_cast<long>(from + size));
    return t.substr(0, t.find('\0'));
  };
  return text(0, 16) + "/" + text(16, 8);
}

TEST(SimulatorVendorService, TheModuleOptionSetsTheListTheDeviceAnswers) {
  struct Case {
    std::string_view value;
    bool accepted;
    std::vector<std::string> listed;
  };
  // The limits are tried from both sides: 16 and 17 characters for the name, 8 and 9 for the
  // version. The version may be empty but its colon may not be missing; an empty value clears the
  // list, while a trailing comma is refused.
  const Case cases[] = {
      {"MAIN:2.00,SUB:0.9", true, {"MAIN/2.00", "SUB/0.9"}},
      {"SIXTEEN-CHARS-NM:EIGHTCHR", true, {"SIXTEEN-CHARS-NM/EIGHTCHR"}},
      {"NOVERSION:", true, {"NOVERSION/"}},
      {"", true, {}},
      {"SEVENTEEN-CHARS-N:1", false, {}},
      {"MAIN:NINECHARS", false, {}},
      {"MAIN", false, {}},
      {":1.0", false, {}},
      {"MAIN:1,", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value));
    m470test::TestSysroot root;
    m470sim::Simulator sim;
    const auto before = Module(*sim.Open(m470sim::kInternalName), 0);
    EXPECT_EQ(RunOption(sim, "--modules", c.value).has_value(), c.accepted);
    const auto port = sim.Open(m470sim::kInternalName);
    ASSERT_TRUE(port);
    if (!c.accepted) {
      EXPECT_EQ(Module(*port, 0), before) << "a refused list changes nothing";
      continue;
    }
    for (size_t i = 0; i < c.listed.size(); ++i) EXPECT_EQ(Module(*port, static_cast<uint8_t>(i)), c.listed[i]);
    EXPECT_EQ(Module(*port, static_cast<uint8_t>(c.listed.size())), "/") << "past the last: all zero";
  }
}

TEST(SimulatorVendorService, TheImprinterReportsItsPartsAndRecordsEachDischarge) {
  m470test::TestSysroot root;
  m470sim::Simulator sim;
  const auto port = sim.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  struct Case {
    const char* value;
    uint8_t byte2, byte3;
  };
  // Both bits report something absent: 0x20 in byte 3 goes away once there is a head, and 0x80 in
  // byte 2 once there is the 16 V supply too.
  for (const Case c : {Case{"none", 0x80, 0x20}, Case{"head", 0x80, 0x00}, Case{"head+16v", 0x00, 0x00}}) {
    ASSERT_TRUE(RunOption(sim, "--imprinter", c.value)) << c.value;
    const Reply r = In(*port, Vendor(0xD6, 0, 10), 10);
    ASSERT_EQ(r.data.size(), 10u);
    EXPECT_EQ(r.data[2], c.byte2) << c.value;
    EXPECT_EQ(r.data[3], c.byte3) << c.value;
  }
  EXPECT_FALSE(RunOption(sim, "--imprinter", "16v"));
  EXPECT_EQ(Out(*port, Vendor(0xCC, 0, 1), {0x0F}).status, wire::kStiStatusGood);
  EXPECT_EQ(Out(*port, Vendor(0xCC, 0, 1), {0x01}).status, wire::kStiStatusGood);
  EXPECT_EQ(sim.GetDevice().ImprinterDischarges(), (Bytes{0x0F, 0x01}));
  // Lengths and parameters the device does not have are refused.
  ExpectCondition(*port, In(*port, Vendor(0xCF, 0, 16), 16), wire::kSenseIllegalRequest, wire::kInvalidFieldInCdb);
  // Only the parameters 0 and 1 select a registration pair, so 2 is refused.
  ExpectCondition(*port, In(*port, Vendor(0x47, 2, 4), 4), wire::kSenseIllegalRequest, wire::kInvalidFieldInCdb);
  ExpectCondition(*port, In(*port, Vendor(0xD6, 0, 2), 2), wire::kSenseIllegalRequest, wire::kInvalidFieldInCdb);
}

// Written through one simulator program, read through the next one.
TEST(SimulatorVendorService, TheRegistrationPairsSurviveTheProgramsRestart) {
  m470test::TestSysroot sysroot;
  {
    SimulatorProgram program;
    ASSERT_TRUE(program.Start());
    m470sim::Client client;
    auto port = client.Open(m470sim::kInternalName);
    ASSERT_TRUE(port);
    EXPECT_EQ(Out(*port, Vendor(0x48, 0, 4), {0x12, 0x34, 0xFF, 0xFB}).status, wire::kStiStatusGood);
    EXPECT_EQ(Out(*port, Vendor(0x48, 1, 4), {0xFF, 0xD1, 0x00, 0x76}).status, wire::kStiStatusGood);
    // The first program must have ended cleanly before the next one starts, so that the values can
    // only come from the state file.
    EXPECT_EQ(program.Stop(), 0);
  }
  SimulatorProgram restarted;
  ASSERT_TRUE(restarted.Start());
  m470sim::Client client;
  auto port = client.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  EXPECT_EQ(In(*port, Vendor(0x47, 0, 4), 4).data, (Bytes{0x12, 0x34, 0xFF, 0xFB}));
  EXPECT_EQ(In(*port, Vendor(0x47, 1, 4), 4).data, (Bytes{0xFF, 0xD1, 0x00, 0x76}));
  EXPECT_EQ(restarted.Stop(), 0);
}

TEST(SimulatorVendorService, AStateFileKeepsThePairsAndOneWithoutThemStillLoads) {
  m470sim::PersistentState state = m470sim::StateStore::Factory();
  state.registration = {0x1234, 0xFFFB};
  state.imprinterRegistration = {0xFFD1, 0x0076};
  const std::string text = m470sim::StateStore::Format(state);
  EXPECT_NE(text.find("registration=1234,FFFB\n"), std::string::npos) << text;
  m470sim::PersistentState read;
  ASSERT_TRUE(m470sim::StateStore::Parse(text, &read));
  EXPECT_TRUE(read == state);

  // A file of the model before the pairs were kept: both pairs 0.
  std::string older;
  for (size_t at = 0; at < text.size();) {
    // The walk relies on each line ending in a newline: without one, end would be npos and end + 1
    // would wrap to 0, starting again from the top.
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at + 1);
    // The first letter is left out so that keys with a small or a capital R both match.
    if (line.find("egistration=") == std::string::npos) older += line;
    at = end + 1;
  }
  ASSERT_TRUE(m470sim::StateStore::Parse(older, &read));
  // The state still held 1234,FFFB from the parse above, so zeros here show that parsing resets
  // pairs the text does not mention.
  EXPECT_EQ(read.registration, (std::array<uint16_t, 2>{0, 0}));
  EXPECT_EQ(read.banks[0].Bytes(), state.banks[0].Bytes());
  // Five digits, a digit that is not hexadecimal and a wrong separator: each one makes the whole
  // text fail, although the rest of it has just been accepted.
  for (const char* bad : {"registration=12345,0000\n", "registration=12G4,0000\n", "registration=1234;0000\n"}) {
    EXPECT_FALSE(m470sim::StateStore::Parse(older + bad, &read)) << bad;
  }
}

}  // namespace
