// The device's identity as a person sets it: the firmware revision it reports, and a second
// device beside the M-470.

#include <gtest/gtest.h>

#include <string>

#include "simulator/Simulator.h"
#include "simulator/Verbs.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace simtest;

// The verb as its option gives it; whether the simulator carried it out.
bool Option(m470sim::Simulator& sim, const char* option, std::optional<std::string_view> value) {
  // An option without a value arrives as nullopt, and the verb's own encoder decides whether that
  // is allowed: --second-device takes it, --revision does not.
  const m470sim::Verb* verb = m470sim::FindVerb(option);
  if (!verb) return false;
  m470sim::proto::Writer payload;
  if (!verb->encode(value, payload)) return false;
  return m470sim::VerbDone(sim.Call(static_cast<uint8_t>(verb->request), payload.Payload()));
}

// Returns bytes from up to but not including to of the standard INQUIRY data: vendor at 8, product
// at 16, revision at 32 to 35. A reply too short for the range gives an empty string.
std::string InquiryText(m470sim::Port& port, size_t from, size_t to) {
  const Reply r = In(port, {0x12, 0, 0, 0, 36, 0}, 36);
  EXPECT_EQ(r.status, wire::kStiStatusGood);
  if (r.data.size() < to) return {};
  return std::string(r.data.begin() + static_cast<long>(from), r.data.begin() + static_cast<long>(to));
}

TEST(SimulatorIdentity, TheRevisionOptionChangesWhatInquiryReports) {
  m470test::TestSysroot root;
  m470sim::Simulator sim;
  const auto port = sim.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  EXPECT_EQ(InquiryText(*port, 32, 36), "1.00");
  struct Case {
    std::optional<std::string_view> value;
    bool accepted;
    const char* reported;
  };
  // The cases run in order on one device, so each refused value must leave the last accepted
  // revision in place. The field is four characters wide: "2.1" is padded with a space, and
  // "12345" does not fit.
  const Case cases[] = {
      {"B100", true, "B100"},  // the boot loader's
      {"2.1", true, "2.1 "},
      {"", false, "2.1 "},
      {"12345", false, "2.1 "},
      {std::nullopt, false, "2.1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value.value_or("(none)")));
    EXPECT_EQ(Option(sim, "--revision", c.value), c.accepted);
    EXPECT_EQ(InquiryText(*port, 32, 36), c.reported);
  }
}

TEST(SimulatorIdentity, ASecondDeviceIsListedAfterTheM470AndAnswersAsItself) {
  m470test::TestSysroot root;
  m470sim::Simulator sim;
  ASSERT_EQ(sim.Devices().size(), 1u);
  // Set before the second device is added, to show that both report the same revision.
  ASSERT_TRUE(Option(sim, "--revision", "1.20"));
  ASSERT_TRUE(Option(sim, "--second-device", std::nullopt));
  // This is a copy of the list, so the second device's name is still at hand after the device has
  // been removed.
  const auto devices = sim.Devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].friendlyName, "TARVO M-470 USB");
  EXPECT_EQ(devices[1].friendlyName, "TARVO TX-470 USB");
  const auto second = sim.Open(devices[1].internalName);
  ASSERT_TRUE(second);
  // The text is 8 characters of vendor, 16 of product and 4 of revision, padded with spaces.
  EXPECT_EQ(InquiryText(*second, 8, 36), "TARVO   TX-470          1.20");
  // The M-470 goes on being itself.
  const auto first = sim.Open(devices[0].internalName);
  ASSERT_TRUE(first);
  EXPECT_EQ(InquiryText(*first, 8, 32), "TARVO   M-470           ");

  ASSERT_TRUE(Option(sim, "--second-device", "off"));
  EXPECT_EQ(sim.Devices().size(), 1u);
  // The name that opened a port a moment ago must be refused once the device is off the list.
  EXPECT_FALSE(sim.Open(devices[1].internalName));
  EXPECT_FALSE(Option(sim, "--second-device", "maybe"));
}

}  // namespace
