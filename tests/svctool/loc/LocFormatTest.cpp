// Translations used as printf formats must ask for the arguments their source asks for.

#include <gtest/gtest.h>

#include "svctool/loc/LocFormat.h"

// Checks the two helpers that keep translated printf formats in step with their source.
// FormatConversions lists the conversions as written, leaving out %% and keeping a lone % at the
// end.
TEST(LocFormat, ListsConversionsAsWritten) {
  EXPECT_EQ(FormatConversions("%d of %-8.3lf, 100%% %*s %I64u %"),
            (std::vector<std::string>{"%d", "%-8.3lf", "%*s", "%I64u", "%"}));
  EXPECT_TRUE(FormatConversions("no format, 50%% done").empty());
}

// Flags and widths count too, so %3d against %5d differs, while %% asks for no argument.
TEST(LocFormat, AcceptsOnlyTheSameConversionsInTheSameOrder) {
  const struct {
    const char* source;
    const char* translation;
    bool same;
  } cases[] = {
      {"Error %d", "Fehler %d", true},
      {"Error %d", "Fehler %s", false},
      {"%d of %s", "%s of %d", false},
      {"Done", "Fertig %n", false},
      {"%s saved", "gespeichert", false},
      {"100%%", "100 %%", true},
      {"%3d", "%5d", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameFormatConversions(c.source, c.translation), c.same) << c.translation;
}
