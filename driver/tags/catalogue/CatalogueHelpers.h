#pragma once
// Small pieces the catalogue tables share: choice sets built from the member block and the
// conversions some rows name.

#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"
#include "framework/choices/SDKChoiceListC.h"
#include "framework/choices/SDKChoiceOneC.h"
#include "framework/choices/SDKChoiceRangeC.h"
#include "framework/stdtags/SDKStdTagC.h"

namespace tagrow {

// A range of longs with the tag's own choice modifications.
inline SDKChoicePtrC RangeSet(const CatalogueTagI& tag, int32_t first, int32_t last, int32_t step, int32_t def,
                              int32_t defaultCount = 1) {
  return SDKChoicePtrC::Make<SDKChoiceRangeC>(SDKRatC(first), SDKRatC(last), SDKRatC(step), SDKRatC(def),
                                              defaultCount, tag.ChoiceManager());
}

// A rational in thousandths, truncated toward zero.
inline int32_t Thousandths(const SDKRatC& r) { return static_cast<int32_t>(static_cast<long>(r * SDKRatC(1000))); }

}  // namespace tagrow
