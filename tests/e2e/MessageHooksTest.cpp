// The maker's pre-hooks as an application meets them through DivOrod: tag numbers it may use,
// errors a hook answers with the driver's module id, and the side effects of setting tags.
#include <cstdint>
#include <fstream>
#include <string>

#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

// Sends single messages with the arguments an application would use, then checks the result or the
// tags that changed with it. One test runs through requests that must fail and reads the last
// failure back; the others write a tag or load a file and read the values that follow from it.
// Where GetLong and SetLong take a second number, it picks one entry of a gamma table.
constexpr uint16_t kManualFeedEx = 2140;
constexpr uint16_t kManualFeedExApplication = 4193;
constexpr uint16_t kLastError = 2120;
constexpr uint16_t kGammaRedFront = 1384;
constexpr uint16_t kGammaRedBack = 1798;
constexpr uint16_t kCropDetect = 1821;
constexpr uint16_t kExtendedTag = 1879;
constexpr uint32_t kReadGammaFile = ZIZ_DRV_READGAMMAFILE;

using MessageHooks = DriverSession;

TEST_F(MessageHooks, AnswersAndErrorsOfThePreHooks) {
  struct Case {
    const char* what;
    uint32_t message;
    intptr_t arg1;
    intptr_t arg2;
    int32_t result;
  };
  static char gammaFile[] = "gamma.pxg";
  const Case cases[] = {
      {"the driver's own ManualFeedEx number", ZIZ_TAG_GET_LONG, IsisTagArgument(kManualFeedEx), 0,
       Err(ERR_TAG_NOT_FOUND)},
      {"an error text without a buffer", ZIZ_DRV_GET_STRING, -128, 0, Err(ERR_BAD_ARGUMENT)},
      {"a gamma file for a tag without a table", kReadGammaFile, 1388, Ptr(gammaFile), Err(ERR_BAD_ARGUMENT)},
      {"an ExtendedTag request without a record", ZIZ_TAG_SET_LONG, IsisTagArgument(kExtendedTag), 0,
       Err(ERR_BAD_ARGUMENT)},
  };
  // The order of the rows matters: LastError is read after the loop, so the last row has to be one
  // that fails with ERR_BAD_ARGUMENT. The rows expect the code wrapped by Err, while LastError
  // gives it plain.
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.message, c.arg1, c.arg2), c.result) << c.what;
  }
  // The last failure is kept in LastError.
  EXPECT_EQ(GetLong(kLastError), ERR_BAD_ARGUMENT);
}

TEST_F(MessageHooks, TheApplicationsManualFeedNumberReachesTheTag) {
  // The value just read is written back, so the test depends on no particular setting.
  const int32_t value = GetLong(kManualFeedExApplication);
  EXPECT_GE(value, 0);
  ASSERT_EQ(SetLong(kManualFeedExApplication, value), 0);
}

TEST_F(MessageHooks, SettingATagSetsItsCompanions) {
  ASSERT_EQ(SetLong(kCropDetect, 1), 0);
  // The 1 written above reads back as 2: the tag does not simply store what it is given.
  EXPECT_EQ(GetLong(kCropDetect), 2);
  ASSERT_EQ(SetLong(kGammaRedFront, 99, 10), 0);
  EXPECT_EQ(GetLong(kGammaRedBack, 10), 99);
}

TEST_F(MessageHooks, AGammaFileNamedByTheApplicationFillsTheTable) {
  const std::string file = (m_Root.Root() / "curve.pxg").string();
  {
    std::ofstream out(file, std::ios::binary);
    out << "Curve\r\n256\r\n";
    // Entry k holds k / 2, so index 9 reads 4 and index 255 reads 127. Entry 7 is 70000, more than
    // 16 bits hold; the file must still load and the entries after it keep their places.
    for (int k = 0; k < 256; ++k) out << (k == 7 ? 70000 : k / 2) << "\r\n";
  }
  ASSERT_EQ(Send(kReadGammaFile, kGammaRedFront, Ptr(file.c_str())), 0);
  EXPECT_EQ(GetLong(kGammaRedFront, 9), 4);
  EXPECT_EQ(GetLong(kGammaRedFront, 255), 127);
}

}  // namespace
}  // namespace e2e
