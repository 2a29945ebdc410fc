/*
 * Checks IsisHost, which loads a driver library, opens one instance in it, sends it messages and
 * can link it to a NextModule that records what the driver passes on. The first tests use the
 * installed driver and files that fail to load; later ones use a fake driver whose open result a
 * script function sets. The order of use is Load, Open, LinkNextModule if needed, Send, Close,
 * Unload. The runtime's counts of instances, live blocks and open files show whether everything
 * was given back.
 */
#include "host/isis/app/IsisHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>

#include "host/isis/runtime/Dv1.h"
#include "tests/host/fixtures/FakeDriver.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/TestFixtures.h"

namespace fs = std::filesystem;

namespace {

class IsisHostTest : public ::testing::Test {
 protected:
  // The runtime's state outlives a host object, so it is reset on both sides of a test, and a
  // failed one does not spoil the next.
  void SetUp() override { Dv1HostReset(); }
  void TearDown() override { Dv1HostReset(); }

  m470test::TestSysroot m_Root;
};

TEST_F(IsisHostTest, LoadsTheInstalledDriverAndResolvesDivOrod) {
  m_Root.InstallStage();
  // Taken before the host exists and compared after the inner scope has destroyed it, so the check
  // covers unloading as well as closing.
  const int32_t liveBefore = Dv1HostLiveAllocations();
  {
    isis::IsisHost host;
    ASSERT_EQ(host.Load(), 0) << host.LastError();
    EXPECT_TRUE(host.IsLoaded());
    EXPECT_NE(host.DivOrod(), nullptr);
    EXPECT_EQ(host.DriverPath(), m_Root.Root() / "Program Files" / "Tarvo Electronics" / "M470" / "libM470.so");
    EXPECT_EQ(host.ModuleName(), "M470");

    // An instance opens and closes; closing leaves nothing behind.
    EXPECT_GE(host.Open(), 0);
    EXPECT_TRUE(host.IsOpen());
    EXPECT_EQ(host.Close(), 0);
    EXPECT_FALSE(host.IsOpen());
  }
  EXPECT_EQ(Dv1HostInstanceCount(), 0);
  EXPECT_EQ(Dv1HostLiveAllocations(), liveBefore);
  EXPECT_EQ(Dv1HostOpenFiles(), 0);
}

TEST_F(IsisHostTest, LoadFailures) {
  std::ofstream(m_Root.Root() / "text.so") << "not a library";
  struct Case {
    fs::path path;
    int32_t result;
    const char* said;  // part of LastError()
  };
  // A path with no file gives ERR_LIBRARY_MISSING. A file that is there but gives no usable
  // DivOrod, whether plain text or a real library without it, gives ERR_EXPORT_MISSING. The
  // message must name the file or the export.
  const Case cases[] = {
      {isis::IsisHost::DefaultDriverPath(), ERR_LIBRARY_MISSING, "libM470.so"},  // nothing installed
      {m_Root.Root() / "nothing.so", ERR_LIBRARY_MISSING, "nothing.so"},
      {m_Root.Root() / "text.so", ERR_EXPORT_MISSING, "text.so"},
      {m470test::FixturePath("FIXTURE_NO_DIVOROD"), ERR_EXPORT_MISSING, "DivOrod"},
  };
  for (const Case& c : cases) {
    isis::IsisHost host;
    EXPECT_EQ(host.Load(c.path), c.result) << c.path;
    EXPECT_NE(host.LastError().find(c.said), std::string::npos) << host.LastError();
    EXPECT_FALSE(host.IsLoaded());
    // A failed load leaves the host usable: Open refuses instead of calling into a driver that is
    // not there.
    EXPECT_EQ(host.Open(), ERR_BAD_ARGUMENT);
  }
}

// The fake driver opens instances as the framework does, which shows the host's side of it.
class FakeDriverTest : public IsisHostTest {
 protected:
  void SetUp() override {
    IsisHostTest::SetUp();
    ASSERT_EQ(m_Host.Load(m470test::FixturePath("FIXTURE_FAKE_DRIVER")), 0) << m_Host.LastError();
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so this must follow Load.
    // It ensures that the script function acts on the same copy of the driver as the host, and it
    // adds a reference that TearDown gives back.
    m_Library = dlopen(m470test::FixturePath("FIXTURE_FAKE_DRIVER").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(m_Library, nullptr);
    m_Script = reinterpret_cast<FakeDriverScriptFunc>(dlsym(m_Library, "FakeDriverScript"));
    ASSERT_NE(m_Script, nullptr);
    // Back to a plain successful open, in case the library stayed loaded with the script of an
    // earlier test.
    m_Script(0, 0);
    // Counted after loading, so that the tests measure just what opening and closing an instance
    // does.
    m_LiveBefore = Dv1HostLiveAllocations();
  }
  void TearDown() override {
    // The host unloads while the runtime still has its state; the reset comes last. The library
    // handle can be null here because TearDown also runs when an assertion stopped SetUp.
    m_Host.Unload();
    if (m_Library) dlclose(m_Library);
    IsisHostTest::TearDown();
  }

  isis::IsisHost m_Host;
  void* m_Library = nullptr;
  FakeDriverScriptFunc m_Script = nullptr;
  int32_t m_LiveBefore = 0;
};

TEST_F(FakeDriverTest, OpenSendClose) {
  EXPECT_EQ(m_Host.Send(kFakeEcho, 1), ERR_BAD_ARGUMENT);  // nothing open yet
  ASSERT_EQ(m_Host.Open(), 0);
  ASSERT_TRUE(m_Host.IsOpen());
  EXPECT_EQ(Dv1HostInstanceCount(), 1);
  EXPECT_EQ(m_Host.Open(), ERR_BAD_ARGUMENT);  // one instance per host

  // The fake driver answers an echo with its argument plus 1.
  EXPECT_EQ(m_Host.Send(kFakeEcho, 41), 42);
  // The instance's own link word 0 reaches it through the runtime.
  EXPECT_EQ(m_Host.Send(kFakeSendToSelf, 9), 10);

  EXPECT_EQ(m_Host.Close(), 0);
  EXPECT_FALSE(m_Host.IsOpen());
  EXPECT_EQ(Dv1HostInstanceCount(), 0);
  EXPECT_EQ(Dv1HostLiveAllocations(), m_LiveBefore);
  // Closing again with nothing open is not an error.
  EXPECT_EQ(m_Host.Close(), 0);
}

TEST_F(FakeDriverTest, TheNextModuleRecordsAndAnswersAsScripted) {
  ASSERT_EQ(m_Host.Open(), 0);
  m_Host.Next().SetAnswer(kFakePassDown, 5);
  EXPECT_EQ(m_Host.Send(kFakePassDown, 1, 2), 5);  // through the runtime (Dv1PassDown)

  EXPECT_EQ(m_Host.Send(kFakeForward, 3, 4), 0);  // no SETNEXT yet
  ASSERT_EQ(m_Host.LinkNextModule(), 0);
  // The handler is asked before the fixed answers, and nullopt hands the message on to them. So a
  // forward with 3 gives 33, a forward with 6 gives 0 as no answer is set, and the pass-down with
  // 8 still gives 5.
  m_Host.Next().SetHandler([](const isis::NextModule::Message& m) -> std::optional<int32_t> {
    if (m.arg1 == 3) return 33;
    return std::nullopt;
  });
  EXPECT_EQ(m_Host.Send(kFakeForward, 3, 4), 33);
  EXPECT_EQ(m_Host.Send(kFakeForward, 6, 7), 0);
  EXPECT_EQ(m_Host.Send(kFakePassDown, 8, 9), 5);  // the handler passes, the answer holds

  const auto messages = m_Host.Next().Messages();
  // Arguments 1, 3, 6 and 8 arrived. The forward sent before LinkNextModule had nowhere to go and
  // is not among them.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].message, kFakePassDown);
  EXPECT_EQ(messages[0].arg1, 1);
  EXPECT_EQ(messages[0].arg2, 2);
  EXPECT_EQ(messages[1].message, kFakeForward);
  EXPECT_EQ(m_Host.Next().Count(kFakeForward), 2u);

  // Kept from before Close, to ask the runtime about an instance that is gone by then.
  void* instance = m_Host.Instance();
  ASSERT_EQ(m_Host.Close(), 0);
  m_Host.Next().Clear();
  // Closed: the runtime no longer links the old instance to the next module.
  EXPECT_EQ(Dv1PassDown(instance, kFakePassDown, 0, 0), 0);
  EXPECT_TRUE(m_Host.Next().Messages().empty());
}

// A long batch passes many messages down the pipe: the next module counts them all but keeps
// only the latest, so an application's memory does not grow with the batch.
TEST(NextModuleTest, KeepsTheLatestMessagesAndCountsEveryOne) {
  isis::NextModule next;
  // Enough to fill the kept window three times and go 5 beyond, so the oldest kept message is not
  // at a round position.
  const size_t total = 3 * isis::NextModule::kKeptMessages + 5;
  for (size_t k = 0; k < total; ++k) {
    // k = 0, 3, 6, ... send the first kind, which is total / 3 rounded up; for a total of 8 that
    // would be (8 + 2) / 3 = 3. The number k travels in arg1, so the order of the kept messages
    // can be checked.
    const uint32_t message = k % 3 == 0 ? ZIZ_TAG_SET_LONG : ZIZ_DRV_SETNEXT;
    EXPECT_EQ(isis::NextModule::MessageFunc(&next, message, static_cast<intptr_t>(k), 0), 0);
  }
  const auto kept = next.Messages();
  ASSERT_EQ(kept.size(), isis::NextModule::kKeptMessages);
  EXPECT_EQ(kept.front().arg1, static_cast<intptr_t>(total - isis::NextModule::kKeptMessages));
  EXPECT_EQ(kept.back().arg1, static_cast<intptr_t>(total - 1));
  EXPECT_EQ(next.Count(ZIZ_TAG_SET_LONG), (total + 2) / 3);
  EXPECT_EQ(next.Count(ZIZ_DRV_SETNEXT), total - (total + 2) / 3);
  next.Clear();
  EXPECT_TRUE(next.Messages().empty());
  EXPECT_EQ(next.Count(ZIZ_TAG_SET_LONG), 0u);
}

TEST_F(FakeDriverTest, ErrorResultsNameTheDriverModule) {
  ASSERT_EQ(m_Host.Open(), 0);
  const int32_t result = m_Host.Send(kFakeFail, ERR_TAG_NOT_FOUND);
  // A result packs two values: the error in the upper 16 bits and the id of the module that raised
  // it in the lower 16.
  EXPECT_EQ(result & 0xFFFF, isis::IsisHost::kDriverModuleId);  // from ZIZ_DRV_SET_ERROR
  EXPECT_EQ(result >> 16, ERR_TAG_NOT_FOUND);
  char name[64];
  // With this tag in the upper half instead of an error, the same call returns the name of the
  // module whose id is in the lower half.
  const int32_t query = static_cast<int32_t>((DV1_MODULE_NAME_TAG << 16) | (result & 0xFFFF));
  ASSERT_GT(Dv1GetErrorText(0, m_Host.Instance(), query, name, sizeof name), 0);
  EXPECT_STREQ(name, "test_host_fakedriver");
  // ErrorText sets the module id aside, so the packed result and the bare error read the same; a
  // code it has no text for gives its number.
  EXPECT_EQ(isis::IsisHost::ErrorText(result), isis::IsisHost::ErrorText(ERR_TAG_NOT_FOUND));
  EXPECT_EQ(isis::IsisHost::ErrorText(1), "error 1");
}

TEST_F(FakeDriverTest, FailedOpens) {
  // The first script value is what the driver's open returns; the second makes it report success
  // without giving an instance.
  m_Script(ZIZ_ERR_NOMEM, 0);
  EXPECT_EQ(m_Host.Open(), ZIZ_ERR_NOMEM);
  EXPECT_FALSE(m_Host.IsOpen());

  m_Script(0, 1);  // success without an instance
  // The host must not trust the 0 here: without an instance there is nothing to send to, so it
  // reports an error of its own.
  EXPECT_EQ(m_Host.Open(), ZIZ_ERR_SOFTWARE);
  EXPECT_FALSE(m_Host.IsOpen());

  m_Script(0, 0);
  Dv1HostFailAllocations(1);  // the driver cannot allocate its instance
  EXPECT_EQ(m_Host.Open(), ZIZ_ERR_NOMEM);
  // An open that fails halfway must also take back the instance it had counted.
  EXPECT_EQ(Dv1HostInstanceCount(), 0);
  EXPECT_EQ(m_Host.Close(), 0);
}

TEST_F(FakeDriverTest, UnloadClosesTheOpenInstance) {
  ASSERT_EQ(m_Host.Open(), 0);
  EXPECT_EQ(m_Host.Load(m470test::FixturePath("FIXTURE_FAKE_DRIVER")), ERR_BAD_ARGUMENT);  // already loaded
  // Called with the instance still open: Unload has to close it first, while the driver's code is
  // still loaded.
  m_Host.Unload();
  EXPECT_FALSE(m_Host.IsLoaded());
  EXPECT_EQ(Dv1HostInstanceCount(), 0);
  EXPECT_EQ(Dv1HostLiveAllocations(), m_LiveBefore);
}

}  // namespace
