// Where the wrappers take the image library from: beside the virtual scanner's module or in the
// install tree's shared files, and nowhere else.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/folders/Folders.h"
#include "platform/library/Library.h"
#include "tests/support/TestSysroot.h"
#include "virtualscan/imagelib/DetectColorOrGray.h"
#include "virtualscan/imagelib/DetectSize.h"
#include "virtualscan/imagelib/DetectSlantAndSize.h"

namespace {

namespace fs = std::filesystem;

// Checks which folders the detection wrappers load libroruz.so from, by placing real or substitute
// copies in a test sysroot and watching whether the wrapper initialises or an export resolves.
// Tests that do not call InstallStage start without an installed library and copy in just what
// they need.
class ImageLibraryBinding : public ::testing::Test {
 protected:
  // Points into the stage and not the sysroot, so files can be taken from it without an
  // installation.
  static fs::path Staged(const char* folder, const char* file) {
    return m470test::TestSysroot::StageDir() / "Program Files/Tarvo Electronics" / folder / file;
  }

  m470test::TestSysroot m_Sysroot;
};

TEST_F(ImageLibraryBinding, StagedLibraryBindsEveryWrapper) {
  m_Sysroot.InstallStage();
  COxaDetectSize size;
  EXPECT_TRUE(size.Initialize());
  COxaDetectSlantAndSize slant;
  EXPECT_TRUE(slant.Initialize());
  COxaDetectColorOrGray colour;
  EXPECT_TRUE(colour.Initialize());
}

TEST_F(ImageLibraryBinding, MissingLibraryFailsInitialisation) {
  COxaDetectSize size;
  EXPECT_FALSE(size.Initialize());
  COxaDetectColorOrGray colour;
  EXPECT_FALSE(colour.Init(100, 100, 300, 300));
}

TEST_F(ImageLibraryBinding, LibraryWithoutTheExportsFailsInitialisation) {
  fs::create_directories(platform::folders::SharedFiles());
  // Another library under the expected name: a file is found, but initialisation must still fail
  // because the exports are not in it.
  fs::copy_file(Staged("Shared Files", "libderizi.so"), platform::folders::SharedFiles() / "libroruz.so");
  COxaDetectSlantAndSize slant;
  EXPECT_FALSE(slant.Initialize());
}

// A copy in the working folder or at the top of the machine is never taken.
TEST_F(ImageLibraryBinding, LibraryOutsideTheInstallTreeIsNotTaken) {
  const fs::path real = Staged("Shared Files", "libroruz.so");
  fs::copy_file(real, m_Sysroot.Root() / "libroruz.so");
  fs::create_directories(platform::folders::ProgramFiles());
  fs::copy_file(real, platform::folders::ProgramFiles() / "libroruz.so");
  const fs::path before = fs::current_path();
  fs::current_path(m_Sysroot.Root());
  COxaDetectSize size;
  const bool bound = size.Initialize();
  // The working folder belongs to the whole process, so it is put back before the result is
  // judged.
  fs::current_path(before);
  EXPECT_FALSE(bound);
}

// The folder of the virtual scanner's module comes before the shared files.
TEST_F(ImageLibraryBinding, ModuleFolderComesFirst) {
  m_Sysroot.InstallStage();
  auto vs = platform::library::Library::Load("M470", "OxaVS.dll");
  ASSERT_TRUE(vs) << vs.Error();
  const platform::library::Library module = vs.Take();
  // Any address inside the module will do; LoadLibrary gets it to find the module's folder.
  const void* inside = module.Resolve("CreateVirtualScan").address;
  ASSERT_NE(inside, nullptr);
  COxaDetectSize beside;
  // No copy lies beside the module yet, or the copy_file below would fail on an existing target,
  // so this one comes from the shared files.
  ASSERT_TRUE(beside.LoadLibrary(inside));
  EXPECT_NE(beside.Resolve<RorUzDetectWidthFn>("DetectWidth"), nullptr);

  fs::copy_file(Staged("Shared Files", "libderizi.so"), platform::folders::InstallRoot() / "M470" / "libroruz.so");
  COxaDetectSize besideWithout;
  ASSERT_TRUE(besideWithout.LoadLibrary(inside));
  // The shared files still hold the real library, so the missing export proves that the substitute
  // beside the module was taken first.
  EXPECT_EQ(besideWithout.Resolve<RorUzDetectWidthFn>("DetectWidth"), nullptr);
}

}  // namespace
