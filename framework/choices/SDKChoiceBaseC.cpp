/*
 * Supplies the fallback answers of choice sets and the decoding of item indexes they share. A
 * derived set overrides the queries it can answer; most others end in Refuse, while the default
 * count and the range test have harmless standard answers.
 */
#include "framework/choices/SDKChoiceBaseC.h"

#include "framework/SDKErrors.h"

namespace {
// Being noreturn, it lets functions with a result end without a return statement.
[[noreturn]] void Refuse() { IsisThrow(ERR_BAD_ARGUMENT); }
}  // namespace

const char* SDKChoiceBaseC::GetAscii(int32_t) const { Refuse(); }
int32_t SDKChoiceBaseC::GetAsciiLength(int32_t) const { Refuse(); }
int32_t SDKChoiceBaseC::GetLong(int32_t) const { Refuse(); }
SDKRatC SDKChoiceBaseC::GetRat(int32_t) const { Refuse(); }
const char* SDKChoiceBaseC::GetAsciiDefault() const { Refuse(); }
int32_t SDKChoiceBaseC::GetLongDefault(int32_t) const { Refuse(); }
SDKRatC SDKChoiceBaseC::GetRatDefault(int32_t) const { Refuse(); }
int32_t SDKChoiceBaseC::GetDefaultCount() const { return 1; }
int32_t SDKChoiceBaseC::FindAscii(const char*, int32_t*) const { Refuse(); }
bool SDKChoiceBaseC::IsRangeList() const { return false; }

// The special values win over entry numbers, so entries 65533 to 65535 cannot be addressed by
// number.
SDKChoiceBaseC::IndexKind SDKChoiceBaseC::KindOf(int32_t k) noexcept {
  switch (k) {
    case SDK_CHOICE_FIRST:
    case -1:
      return IndexKind::kFirst;
    case SDK_CHOICE_LAST:
    case -2:
      return IndexKind::kLast;
    case SDK_CHOICE_STEP:
    case -3:
      return IndexKind::kStep;
    default:
      return IndexKind::kEntry;
  }
}

int32_t SDKChoiceBaseC::EntryOf(int32_t k, int32_t count) {
  switch (KindOf(k)) {
    case IndexKind::kFirst:
      k = 0;
      break;
    case IndexKind::kLast:
      k = count - 1;
      break;
    case IndexKind::kStep:
      // Refuse does not return, so control cannot fall into the next case.
      Refuse();
    case IndexKind::kEntry:
      break;
  }
  // This check also covers the resolved indexes: in an empty set first becomes 0 and last becomes
  // -1, and both are refused.
  if (k < 0 || k >= count) Refuse();
  return k;
}
