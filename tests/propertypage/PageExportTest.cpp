// The page library's export as a property sheet calls it: one page handed over, or none kept when
// the sheet refuses it.

#include <gtest/gtest.h>

#include <vector>

#include "host/propsheet/PropertyPageAbi.h"
#include "platform/library/Library.h"
#include "tests/support/TestSysroot.h"

namespace cpltest {
namespace {

using platform::ui::HPROPSHEETPAGE;

struct Offered {
  std::vector<HPROPSHEETPAGE> pages;
  bool take = true;
};

platform::BOOL Offer(HPROPSHEETPAGE page, platform::LPARAM data) {
  auto* offered = reinterpret_cast<Offered*>(data);
  offered->pages.push_back(page);
  return offered->take ? platform::TRUE_ : platform::FALSE_;
}

TEST(PageExport, OnePageIsHandedToTheSheetAndARefusedOneIsDestroyed) {
  m470test::TestSysroot root;
  root.InstallStage();
  auto loaded = platform::library::Library::Load("M470", "M470CPL.dll");
  ASSERT_TRUE(loaded) << loaded.Error();
  platform::library::Library library = loaded.Take();
  auto* enumPages = library.Resolve<EnumStiPropPagesFn>(kEnumStiPropPagesExport);
  ASSERT_NE(enumPages, nullptr);
  StiDeviceInformation device{};

  for (const bool take : {true, false}) {
    SCOPED_TRACE(take ? "taken" : "refused");
    Offered offered{.pages = {}, .take = take};
    EXPECT_EQ(enumPages(&device, Offer, reinterpret_cast<platform::LPARAM>(&offered)), take ? 1 : 0);
    ASSERT_EQ(offered.pages.size(), 1u);
    // A page the sheet kept is the sheet's to destroy; a refused one is gone already.
    EXPECT_EQ(platform::ui::DestroyPropertySheetPage(offered.pages[0]), take ? 1 : 0);
  }
  EXPECT_EQ(enumPages(&device, nullptr, 0), 0) << "no sheet to take it";
}

}  // namespace
}  // namespace cpltest
