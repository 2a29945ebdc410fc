/*
 * Decides which page turns are offered and keeps the orientation tags consistent with one another.
 * Setting ScanOrientation first writes the matching PageOrientation and then stores its own value.
 * Reading DataOrientation during page processing adds the back side's turn, and PageOrientation
 * reads as turned while DataOrientation is 4, whatever is stored.
 */
#include "driver/tags/behaviours/OrientationBehaviours.h"

#include <vector>

#include "driver/core/OxaDriverC.h"
#include "driver/tags/behaviours/SourceFeedCommon.h"
#include "framework/caps/SDKCapsIds.h"

using namespace sourcefeed;

namespace {

constexpr int32_t kUpright = 1;
constexpr int32_t kPageTurned = 2;
constexpr int32_t kDataCounterClockwise = 4;

bool OrientationsOffered(const CatalogueTagI& tag) {
  return tag.Driver().GetCapsLong(SDK_CAP_ORIENTATION_OFFERED, 0) != 0;
}

SDKChoicePtrC UprightOnly(const CatalogueTagI& tag) { return ListOf(tag, {kUpright}); }

}  // namespace

SDKChoicePtrC DataOrientationBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  if (!OrientationsOffered(tag) || tag.Members().m_DataOrientationSwitch == 0) return UprightOnly(tag);
  return SDKStdOwnedList({1, 2, 3, 4}, tag.Members().m_DataOrientationDefault, tag.ChoiceManager());
}

int32_t DataOrientationBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const int32_t value = tag.BaseGetLong(i);
  OxaDriverC& driver = tag.Driver();
  // During a scan the turn is applied for the scan thread; another thread, such as one serving a
  // dialog, still reads the plain setting unless a page load is in progress.
  if ((driver.IsScanThreadRunning() && driver.IsScanThread()) || driver.IsPageLoadInProgress()) {
    return driver.ApplyBackSideOrientation(value);
  }
  return value;
}

SDKChoicePtrC ScanOrientationBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  if (!OrientationsOffered(tag) || tag.Members().m_ScanOrientationSwitch == 0) return UprightOnly(tag);
  const SDKChoicePtrC standard = tag.BaseChoices();
  std::vector<SDKLongC> values;
  for (int32_t k = 0; standard && k < standard->GetCount(); ++k) values.push_back(standard->GetLong(k));
  return SDKStdOwnedList(values, tag.Members().m_ScanOrientationDefault, tag.ChoiceManager());
}

// Writing PageOrientation sets this tag again; m_Setting makes that inner call skip the block and
// just store. The outer store comes last, so the requested value wins. The scope object clears the
// flag even if the write throws.
void ScanOrientationBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (tag.Members().m_OrientationLock == 0 && !m_Setting && value >= 1 && value <= 4 &&
      value != tag.Tag().GetLong(i)) {
    struct SettingScope {
      bool& flag;
      explicit SettingScope(bool& f) : flag(f) { flag = true; }
      ~SettingScope() { flag = false; }
    } scope(m_Setting);
    // A device whose option unit turns the page size (OptionUnit bit 3) would turn it here too;
    // none of this family has one.
    Set(tag, "PageOrientation", (value == 2 || value == 4) ? kPageTurned : kUpright);
  }
  tag.BaseSetLong(i, value);
}

int32_t PageOrientationBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  if (tag.LongOf("DataOrientation") == kDataCounterClockwise) return kPageTurned;
  return tag.BaseGetLong(i);
}
