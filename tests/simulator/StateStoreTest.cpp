/*
 * Checks that the text StateStore writes reads back to an equal PersistentState, that Parse turns
 * down malformed text, and that Load falls back to the factory state with a problem text when the
 * file is broken or not a regular file. The tests that touch the disk create a TestSysroot before
 * they ask for DefaultPath(), since the path is expected to lie under that sysroot's root.
 */
#include "simulator/StateStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "simulator/Simulator.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSysroot.h"

namespace {

using m470sim::PersistentState;
using m470sim::StateStore;

TEST(StateStore, FormatRoundTrips) {
  PersistentState state = StateStore::Factory();
  state.banks[0].Bytes()[127] = 0xA5;
  state.banks[1].Bytes()[0] = 0x5A;
  state.scanSetup["window0"] = std::vector<uint8_t>(52, 0x2C);
  // Both ends of the byte range: leading zeros and values with the high bit set must survive the
  // text form.
  state.scanSetup["light"] = {0, 1, 0xFE, 0xFF};
  state.paperPath["dfd"] = std::vector<uint8_t>(64, 0x3C);
  state.paperPath["light"] = {7};  // the same name as a scan set-up block, kept apart
  PersistentState back;
  ASSERT_TRUE(StateStore::Parse(StateStore::Format(state), &back));
  EXPECT_EQ(back, state);
}

TEST(StateStore, RefusesWhatIsNotAStateFile) {
  const std::string good = StateStore::Format(StateStore::Factory());
  // Cuts out the whole "bank0=..." line without its newline; the entries below add their own.
  const std::string bank0 = good.substr(good.find("bank0"), good.find('\n', good.find("bank0")) - good.find("bank0"));
  // Entries that start with `good` add one fault to a text that parses, so the refusal must come
  // from that addition. The setup.big value is well-formed hex, 514 digits or 257 bytes, so it is
  // its length that is refused.
  const std::string bad[] = {
      "",
      "format=2\n",
      "format=1\nbank0=00\nbank1=00\n",
      good + bank0 + "\n",                       // a bank twice
      "format=1\n" + bank0 + "\n",               // a bank missing
      "format=1\nno equals sign\n",
      [&] {
        std::string s = good;
        // "bank1=" has six characters, so this hits the value's first digit; G is the first letter
        // past the hex digits.
        s[s.find("bank1=") + 6] = 'G';
        return s;
      }(),
      good + "setup.window0=ABC\n",               // half a byte
      good + "setup.window0=00\nsetup.window0=00\n",  // a block twice
      good + "setup.=00\n",                        // no name
      good + "setup.big=" + std::string(2 * 257, '0') + "\n",
      good + "paper.dfd=00\npaper.dfd=00\n",     // a value twice
      good + "paper.=00\n",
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
  // A file that does not exist is an ordinary start, not a problem: the text stays empty.
  EXPECT_EQ(store.Load(&problem), StateStore::Factory());
  EXPECT_TRUE(problem.empty());

  std::filesystem::create_directories(store.File().parent_path());
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // Load reads it.
  std::ofstream(store.File()) << "garbage";
  EXPECT_EQ(store.Load(&problem), StateStore::Factory());
  EXPECT_NE(problem.find("not a state file"), std::string::npos);

  // Must come before the Save below, while the broken file is still in place for the device to
  // find.
  m470sim::Simulator sim;
  EXPECT_FALSE(sim.GetDevice().StateProblem().empty()) << "the device reports it and runs on";

  PersistentState changed = StateStore::Factory();
  changed.banks[0].SetSerialNumber("X");
  ASSERT_EQ(store.Save(changed), 0);
  EXPECT_EQ(store.Load(), changed);
}

// What is at the state file's place but is not a file: the device reports it and starts from the
// factory state, without waiting for a writer that never comes. The load runs in a child process
// that a guard ends if the load blocks.
TEST(StateStore, RefusesWhatIsNotARegularFile) {
  m470test::TestSysroot sysroot;
  const StateStore store(StateStore::DefaultPath());
  std::filesystem::create_directories(store.File().parent_path());
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path&);
  };
  const Case cases[] = {
      {.what = "a FIFO", .make = [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {.what = "a folder", .make = [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
  };
  for (const Case& c : cases) {
    // Clears what the case before left; mkfifo fails on a path that exists.
    std::filesystem::remove_all(store.File());
    c.make(store.File());
    const m470test::ChildOutcome outcome = m470test::RunInChild([&] {
      std::string problem;
      const bool factory = store.Load(&problem) == StateStore::Factory();
      return factory && problem.find("not a regular file") != std::string::npos ? 0 : 1;
    });
    EXPECT_FALSE(outcome.hung) << c.what << ": the load blocked";
    EXPECT_TRUE(outcome.Succeeded()) << c.what;
  }
}

// The state's folder is private, whatever the umask.
TEST(StateStore, CreatesItsFolderPrivate) {
  m470test::TestSysroot sysroot;
  const StateStore store(StateStore::DefaultPath());
  // With nothing masked, the mode checked below can only come from Save. The umask belongs to the
  // whole process, so it is put back before an assertion can leave the test.
  const mode_t previous = umask(0);
  const int saved = store.Save(StateStore::Factory());
  umask(previous);
  ASSERT_EQ(saved, 0);
  struct stat st {};
  ASSERT_EQ(stat(store.File().parent_path().c_str(), &st), 0);
  // 07777 drops the file type but keeps the set-id and sticky bits, which must be clear too.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

}  // namespace
