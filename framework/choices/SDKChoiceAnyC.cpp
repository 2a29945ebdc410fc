/*
 * Answers item and default queries for tags that accept any value, with one class per value type.
 * The item getters read the tag's current value at the time of the call and fall back to the
 * stored default when there is no tag. Index arguments have no effect, so no index is refused.
 * Queries for another value type return fixed placeholders instead of throwing as the base class
 * does, so a caller must pick the getter that fits the type.
 */
#include "framework/choices/SDKChoiceAnyC.h"

#include <cstring>

#include "framework/tags/SDKTagBaseC.h"

namespace {
constexpr const char* kBad = "bad";
}  // namespace

const char* SDKChoiceAnyLongC::GetAscii(int32_t) const { return kBad; }
int32_t SDKChoiceAnyLongC::GetAsciiLength(int32_t) const { return 0; }
int32_t SDKChoiceAnyLongC::GetLong(int32_t) const { return m_Tag ? m_Tag->GetLong(0) : static_cast<int32_t>(m_Default); }
SDKRatC SDKChoiceAnyLongC::GetRat(int32_t) const { return SDKRatC(); }
const char* SDKChoiceAnyLongC::GetAsciiDefault() const { return kBad; }
int32_t SDKChoiceAnyLongC::GetLongDefault(int32_t) const { return m_Default; }
SDKRatC SDKChoiceAnyLongC::GetRatDefault(int32_t) const { return SDKRatC(); }

const char* SDKChoiceAnyRatC::GetAscii(int32_t) const { return kBad; }
int32_t SDKChoiceAnyRatC::GetAsciiLength(int32_t) const { return 0; }
int32_t SDKChoiceAnyRatC::GetLong(int32_t) const { return 0; }
SDKRatC SDKChoiceAnyRatC::GetRat(int32_t) const { return m_Tag ? m_Tag->GetRat(0) : m_Default; }
const char* SDKChoiceAnyRatC::GetAsciiDefault() const { return kBad; }
int32_t SDKChoiceAnyRatC::GetLongDefault(int32_t) const { return 0; }
SDKRatC SDKChoiceAnyRatC::GetRatDefault(int32_t) const { return m_Default; }

// Without a tag the pointer leads into m_Default and is valid only while this set lives.
const char* SDKChoiceAnyAsciiC::GetAscii(int32_t) const {
  return m_Tag ? m_Tag->GetAscii() : m_Default.c_str();
}
int32_t SDKChoiceAnyAsciiC::GetAsciiLength(int32_t k) const {
  // The extra 1 counts the terminating null: "abc" gives 4, an empty text 1.
  return static_cast<int32_t>(std::strlen(GetAscii(k))) + 1;
}
int32_t SDKChoiceAnyAsciiC::GetLong(int32_t) const { return 0; }
SDKRatC SDKChoiceAnyAsciiC::GetRat(int32_t) const { return SDKRatC(); }
const char* SDKChoiceAnyAsciiC::GetAsciiDefault() const { return m_Default.c_str(); }
int32_t SDKChoiceAnyAsciiC::GetLongDefault(int32_t) const { return 0; }
SDKRatC SDKChoiceAnyAsciiC::GetRatDefault(int32_t) const { return SDKRatC(); }
