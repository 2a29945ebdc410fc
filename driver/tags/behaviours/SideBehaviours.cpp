/*
 * Tells which side of a sheet the page flow stands for and shows two page-type settings on a
 * reversed scale. Reading FrontBack is not passive: it works out the front and back flags from the
 * source tags and stores them in the driver's member block, where other code can pick them up.
 * Writing it sets flags directly. The reversed views keep no value themselves; they convert on the
 * way to and from the tag they name, with limits taken from the member block.
 */
#include "driver/tags/behaviours/SideBehaviours.h"

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"

const ReversedViewBehaviourC::Limits kPageTypeAmountView = {
    .viewed = "DetectPageTypeAmount",
    .minimum = &DriverMembersC::m_PageTypeAmountMin,
    .maximum = &DriverMembersC::m_PageTypeAmountMax,
    .step = &DriverMembersC::m_PageTypeAmountStep,
    .def = &DriverMembersC::m_PageTypeAmountDefault,
    .count = &DriverMembersC::m_PageTypeAmountCount,
};

const ReversedViewBehaviourC::Limits kPageTypeThresholdView = {
    .viewed = "DetectPageTypeThreshold",
    .minimum = &DriverMembersC::m_PageTypeThresholdMin,
    .maximum = &DriverMembersC::m_PageTypeThresholdMax,
    .step = &DriverMembersC::m_PageTypeThresholdStep,
    .def = &DriverMembersC::m_PageTypeThresholdDefault,
    .count = &DriverMembersC::m_PageTypeThresholdCount,
};

int32_t FrontBackBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  DriverMembersC& m = tag.Members();
  // While m_ReverseLock is set, the flag keeps what SetLong last put there; otherwise each read
  // takes it afresh from ReverseScanType.
  if (m.m_ReverseLock == 0) m.m_NotReversedFlag = tag.LongOf("ReverseScanType") == 0;
  const int32_t readPage = tag.LongOf("TagReadPage");
  const bool notFlatbed = tag.LongOf("DocumentPlace") != 1;
  bool front = true;
  bool back = false;
  if (readPage > 7) {
    back = false;
    front = true;
  } else if (readPage == 0 || readPage == 4 || readPage == 1 || readPage == 5) {
    front = readPage == 0 || readPage == 4;
    // A one-sided code needs the back only for a spread, or for hole removal that the device does
    // not do itself. Code 0 with neither gives front 1, back 0.
    back = tag.LongOf("TagSpreadSize") != 0
               ? notFlatbed
               : tag.LongOf("TagDeleteHole") != 0 && !tag.Driver().IsDeviceHoleRemoval();
  } else {
    back = notFlatbed;
    front = m.m_NotReversedFlag != 0;
  }
  // DataOrientation follows the front flag: the scan thread's kept values go when it changes.
  if (m.m_FrontSideFlag != static_cast<uint8_t>(front)) tag.Driver().NoteValueChange();
  m.m_FrontSideFlag = front;
  m.m_BackSideFlag = back;
  WriteTraceLogF("FrontBackC::GetLong  m_bOxa_Front is set to %d", front ? 1 : 0);
  return front ? 1 : 0;
}

bool DuplexOrientationBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return tag.Members().m_DuplexOrientationSupported != 0 && tag.LongOf("RecognizeDirection") == 0;
}

void FrontBackBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  DriverMembersC& m = tag.Members();
  // Compared before the store; afterwards the two would be equal and the change would go
  // unnoticed.
  if (m.m_FrontSideFlag != static_cast<uint8_t>(value != 0)) tag.Driver().NoteValueChange();
  m.m_FrontSideFlag = value != 0;
  m.m_NotReversedFlag = value != 0;
}

SDKChoicePtrC ReversedViewBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const DriverMembersC& m = tag.Members();
  const int32_t top = m.*m_Limits.maximum;
  // Only the default is mirrored: with a maximum of 5, a default of 2 shows as 4. The limits fit
  // unchanged when the range starts at 1, as 1 and 5 swap.
  return tagrow::RangeSet(tag, m.*m_Limits.minimum, top, m.*m_Limits.step, top - m.*m_Limits.def + 1,
                          m.*m_Limits.count);
}

int32_t ReversedViewBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  SDKTagBaseC* const viewed = tag.Find(m_Limits.viewed);
  const int32_t stored = viewed ? viewed->GetLong(i) : 0;
  return tag.Members().*m_Limits.maximum - stored + 1;
}

void ReversedViewBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (SDKTagBaseC* const viewed = tag.Find(m_Limits.viewed)) {
    // The same formula as in GetLong, since it undoes itself: with a maximum of 5, display 4
    // stores 2, and 2 reads as 4.
    viewed->SetLong(i, tag.Members().*m_Limits.maximum - value + 1);
  }
}
