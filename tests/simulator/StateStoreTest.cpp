#include "simulator/StateStore.h"

#include <gtest/gtest.h>

#include <fstream>

#include "simulator/Simulator.h"
#include "tests/support/TestSysroot.h"

namespace {

using m470sim::PersistentState;
using m470sim::StateStore;

TEST(StateStore, FormatRoundTrips) {
  PersistentState state = StateStore::Factory();
  state.banks[0].Bytes()[127] = 0xA5;
  state.banks[1].Bytes()[0] = 0x5A;
  PersistentState back;
  ASSERT_TRUE(StateStore::Parse(StateStore::Format(state), &back));
  EXPECT_EQ(back, state);
}

TEST(StateStore, RefusesWhatIsNotAStateFile) {
  const std::string good = StateStore::Format(StateStore::Factory());
  const std::string bank0 = good.substr(good.find("bank0"), good.find('\n', good.find("bank0")) - good.find("bank0"));
  const std::string bad[] = {
      "",
      "format=2\n",
      "format=1\nbank0=00\nbank1=00\n",
      good + bank0 + "\n",                       // a bank twice
      "format=1\n" + bank0 + "\n",               // a bank missing
      "format=1\nno equals sign\n",
      [&] {
        std::string s = good;
        s[s.find("bank1=") + 6] = 'G';
        return s;
      }(),
  };
  for (const std::string& text : bad) {
    PersistentState out;
    EXPECT_FALSE(StateStore::Parse(text, &out)) << text;
  }
  PersistentState out;
  EXPECT_TRUE(StateStore::Parse(good + "laterKey=1\r\n# note\n", &out)) << "other keys and CR LF are fine";
}

TEST(StateStore, MissingOrBrokenFileGivesTheFactoryState) {
  m470test::TestSysroot sysroot;
  const StateStore store(StateStore::DefaultPath());
  EXPECT_EQ(store.File(), sysroot.Root() / "simulator" / "M-470.state");
  std::string problem;
  EXPECT_EQ(store.Load(&problem), StateStore::Factory());
  EXPECT_TRUE(problem.empty());

  std::filesystem::create_directories(store.File().parent_path());
  std::ofstream(store.File()) << "garbage";
  EXPECT_EQ(store.Load(&problem), StateStore::Factory());
  EXPECT_NE(problem.find("not a state file"), std::string::npos);

  m470sim::Simulator sim;
  EXPECT_FALSE(sim.GetDevice().StateProblem().empty()) << "the device reports it and runs on";

  PersistentState changed = StateStore::Factory();
  changed.banks[0].SetSerialNumber("X");
  ASSERT_EQ(store.Save(changed), 0);
  EXPECT_EQ(store.Load(), changed);
}

}  // namespace
