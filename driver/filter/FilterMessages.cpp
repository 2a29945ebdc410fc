/*
 * Sorts the items of the scan queue by type, tag number or error code for the filter loop, and
 * moves image tags from them into the page's TIP.
 */
#include "driver/filter/FilterMessages.h"

#include "driver/core/PointerRecordMsgC.h"
#include "framework/SDKErrors.h"

bool IsLongTag(const SDKMsgC* item, int32_t tag) {
  const SDKMsgTagLongC* const value = SDKMsgAsTagLong(item);
  return value && value->GetTag() == tag;
}

bool IsLongTagSet(const SDKMsgC* item, int32_t tag) {
  return IsLongTag(item, tag) && SDKMsgAsTagLong(item)->GetValue() != 0;
}

bool IsEndOfStack(const SDKMsgC* item) {
  if (!item) return false;
  if (item->GetType() == SDK_MSG_SCAN_DONE) return true;
  const SDKMsgErrorC* const error = SDKMsgAsError(item);
  // A batch separator is an error item too, but the stack goes on after it.
  return error && error->GetCode() != ZIZ_ERR_BATCHSEP;
}

TipTake AbsorbTag(SDKMsgC& item, CTIP& tip) {
  if (const SDKMsgTagLongC* const tag = SDKMsgAsTagLong(&item)) {
    // Tested before the plain tag path, since such an item is a long tag as well and would
    // otherwise keep its record.
    if (auto* owned = dynamic_cast<PointerRecordMsgC*>(&item)) {
      return tip.TakeLongTag(TAG_VORN_DRIVER_POINTERTAG, owned->ReleaseRecord());  // the TIP's now
    }
    return tip.TakeLongTag(tag->GetTag(), tag->GetValue());
  }
  if (const auto* rat = dynamic_cast<const SDKMsgTagRatC*>(&item)) {
    return tip.TakeRationalTag(rat->GetTag(), rat->GetNumerator(), rat->GetDenominator());
  }
  return {};
}
