#pragma once
// The model driver with test tags of the kinds the framework's list, link, colour and slider
// controls are made for, beside the catalogue's own: no dialog of the driver binds these controls,
// so the catalogue has no tag of some of those kinds.

#include "driver/core/BrskDriverC.h"
#include "tests/framework/TagTestDriver.h"

namespace dlgtest {

class ControlsDriver : public BrskDriverC {
 public:
  ControlsDriver() {
    m_Options.m_Default = "OxaDeskew";
    m_Options.m_List = {"OxaDeskew", "TestSingle", "TestOff", "NoSuchTag", ""};
    m_Off.m_Available = false;
    m_Link.m_Default = "Tarvo support";
  }
  using Choices = tagtest::LongChoices;
  tagtest::TestLongTagC m_Percent{this, "TestPercent", 0, Choices::Range(0, 100, 1, 0)};
  tagtest::TestLongTagC m_Dpi{this, "TestDpi", 0, Choices::Range(50, 600, 50, 100)};
  tagtest::TestLongTagC m_Four{this, "TestFour", 0, Choices::Range(1, 4, 1, 2)};
  tagtest::TestLongTagC m_Level{this, "TestLevel", 0, Choices::List({-5, 0, 5, 10, 20, 40, 45}, 5)};
  // A text tag whose choices name other tags (one unknown, one empty).
  tagtest::TestAsciiTagC m_Options{this, "TestOptions", 0};
  tagtest::TestLongTagC m_Single{this, "TestSingle", 0, Choices::List({1}, 1)};
  tagtest::TestLongTagC m_Off{this, "TestOff", 0, Choices::List({0, 1}, 0)};
  tagtest::TestLongTagC m_Colour{this, "TestColour", 0, Choices::Any(0)};
  tagtest::TestAsciiTagC m_Link{this, "TestLink", 0};
};

}  // namespace dlgtest
