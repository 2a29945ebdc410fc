// Display texts of tag values and choices: list labels, translated defaults, bit fields.
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/TagNumberText.h"

namespace {

constexpr const char* kBadType = "bad type";
// Label searches by guess and by walk are for lists of moderate size.
constexpr int32_t kGuessAbove = 10;
constexpr int32_t kSearchBelow = 10000;

// Number texts, one buffer per operation and thread; they hold any "%ld/%ld" of two longs.
thread_local char t_Text[32];
// Kept apart from t_Text, so a number formatted there survives a later GetChoiceText call on the
// same thread.
thread_local char t_ChoiceText[32];

// `buffer` must hold at least sizeof t_Text bytes, since that size bounds the write whichever
// buffer is passed.
const char* FormatLong(char* buffer, long value) {
  std::snprintf(buffer, sizeof t_Text, "%ld", value);
  return buffer;
}

const char* FormatRat(char* buffer, const SDKRatC& value) {
  // A zero denominator counts as 1, which keeps the remainder below defined: 5/0 prints "5", 6/2
  // prints "3" and 3/2 prints "3/2".
  const long den = value.m_Den == 0 ? 1 : value.m_Den;
  if (value.m_Num % den == 0) {
    std::snprintf(buffer, sizeof t_Text, "%ld", static_cast<long>(value.m_Num / den));
  } else {
    std::snprintf(buffer, sizeof t_Text, "%ld/%ld", static_cast<long>(value.m_Num), static_cast<long>(value.m_Den));
  }
  return buffer;
}

// The masked bits of a long, shifted down to bit 0 (a mask's sign bit shifts arithmetically).
long MaskedValue(int32_t value, int32_t mask) {
  // Mask 0x0F00 on 0x1234 leaves 0x0200, shifted by 8 to 2. The mask must not be 0, as the shift
  // count would then be 32; callers test for that first.
  return static_cast<long>((value & mask) >> std::countr_zero(static_cast<uint32_t>(mask)));
}

bool Same(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

}  // namespace

// Tries the most specific text first: the masked field, the label of a matching list entry, the
// range entry, the translated default, and last the plain value. Number texts lie in per-thread
// buffers, so a caller must copy one before asking for the next.
const char* SDKTagBaseC::GetText(int32_t i, int32_t mask) const {
  const int32_t type = GetType();
  if (mask != 0) {
    if (SDKIsLongType(type)) return FormatLong(t_Text, MaskedValue(GetLong(i), mask));
    if (type == SDK_TYPE_ASCII || type == SDK_TYPE_RATIONAL) return GetText(i, 0);
    return kBadType;
  }
  const SDKChoicePtrC choices = GetChoices();
  const uint32_t flags = choices ? choices->GetFlags() : 0;
  // The first entry equal to the value gives the label. A value the list lacks falls through to
  // the plain forms below.
  if (flags & SDK_CHOICE_LIST) {
    const int32_t count = choices->GetCount();
    if (SDKIsLongType(type)) {
      const int32_t v = GetLong(i);
      for (int32_t k = 0; k < count; ++k) {
        if (choices->GetLong(k) == v) return GetChoiceText(k, 0);
      }
    } else if (type == SDK_TYPE_ASCII) {
      // A copy, so the comparison does not depend on the tag's pointer staying valid while the
      // entries are read.
      const std::string t = GetAscii();
      for (int32_t k = 0; k < count; ++k) {
        if (Same(choices->GetAscii(k), t.c_str())) return GetChoiceText(k, 0);
      }
    } else if (type == SDK_TYPE_RATIONAL) {
      const SDKRatC r = GetRat(i);
      for (int32_t k = 0; k < count; ++k) {
        if (choices->GetRat(k) == r) return GetChoiceText(k, 0);
      }
    }
  }
  if (SDKIsLongType(type)) {
    const int32_t v = GetLong(i);
    if (flags & SDK_CHOICE_RANGE) {
      // 64-bit operands keep the difference and the product from overflowing. The sign test also
      // serves falling ranges: first 0, step -5, value -10 gives a product of 50 and entry 2. A
      // number at or past the count is shown plainly.
      const int64_t first = choices->GetLong(SDK_CHOICE_FIRST);
      const int64_t step = choices->GetLong(SDK_CHOICE_STEP);
      // A step-0 range has no entry number to derive, and a value before the first entry
      // none either: both show the plain number.
      if (step != 0 && (v - first) * step >= 0) {
        const int64_t k = (v - first) / step;
        if (k < choices->GetCount()) return GetChoiceText(static_cast<int32_t>(k), 0);
      }
    }
    return FormatLong(t_Text, v);
  }
  if (type == SDK_TYPE_ASCII) {
    const char* const t = GetAscii();
    // Only a text equal to the choice's default is translated here; other text is returned as the
    // tag holds it.
    if (flags == SDK_CHOICE_ANY && Same(t, choices->GetAsciiDefault())) return SDKTranslateText(m_Registry, t);
    return t ? t : "";
  }
  if (type == SDK_TYPE_RATIONAL) return FormatRat(t_Text, GetRat(i));
  return kBadType;
}

// Throws ERR_BAD_ARGUMENT for a tag without choices, but a type it cannot show returns "bad type"
// before the choices are looked at. GetText and SetTextAt both go through here, so they see the
// same translated labels.
const char* SDKTagBaseC::GetChoiceText(int32_t k, int32_t mask) const {
  const int32_t type = GetType();
  if (mask != 0 && (type == SDK_TYPE_ASCII || type == SDK_TYPE_RATIONAL)) return GetChoiceText(k, 0);
  if (!SDKIsLongType(type) && type != SDK_TYPE_ASCII && type != SDK_TYPE_RATIONAL) return kBadType;
  const SDKChoicePtrC choices = GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  if (SDKIsLongType(type)) {
    const int32_t v = choices->GetLong(k);
    return FormatLong(t_ChoiceText, mask != 0 ? MaskedValue(v, mask) : v);
  }
  if (type == SDK_TYPE_RATIONAL) return FormatRat(t_ChoiceText, choices->GetRat(k));
  const uint32_t flags = choices->GetFlags();
  if (flags == SDK_CHOICE_LIST) return SDKTranslateText(m_Registry, choices->GetAscii(k));
  const char* const t = choices->GetAscii(k);
  if (flags == SDK_CHOICE_ANY && Same(t, choices->GetAsciiDefault())) return SDKTranslateText(m_Registry, t);
  return t ? t : "";
}

// Works from label to value: a list entry's text is matched first, then a number or a translated
// default, and only then is the text itself parsed or stored. With a mask the choices are not
// consulted for a long tag; text and rational tags ignore the mask.
void SDKTagBaseC::SetTextAt(int32_t i, const char* text, int32_t mask) {
  if (!text) text = "";
  const int32_t type = GetType();
  if (mask != 0) {
    if (SDKIsLongType(type)) {
      // The new bits stay inside the mask: a number too large for the field loses its high bits
      // instead of overwriting the neighbouring fields.
      const uint32_t bits = static_cast<uint32_t>(mask);
      // With mask 0x00F0 and old value 0x0ABC, "18" becomes 0x120, is cut to 0x20, and 0x0A2C is
      // stored.
      const uint32_t n = static_cast<uint32_t>(SDKLeadingNumber(text)) << std::countr_zero(bits);
      const uint32_t old = static_cast<uint32_t>(GetLong(i));
      SetLong(i, static_cast<int32_t>((old & ~bits) | (n & bits)));
    } else if (type == SDK_TYPE_ASCII || type == SDK_TYPE_RATIONAL) {
      SetTextAt(i, text, 0);
    }
    return;
  }
  const SDKChoicePtrC choices = GetChoices();
  const int32_t count = choices ? choices->GetCount() : 0;
  if (choices && (choices->GetFlags() & SDK_CHOICE_LIST)) {
    for (int32_t k = 0; k < count; ++k) {
      if (!Same(GetChoiceText(k, 0), text)) continue;
      if (SDKIsLongType(type)) {
        SetLong(i, choices->GetLong(k));
      } else if (type == SDK_TYPE_ASCII) {
        // Copied first, so the text handed to SetAscii does not rely on the choice's storage while
        // the tag changes.
        const std::string value = choices->GetAscii(k);
        SetAscii(value.c_str());
      } else if (type == SDK_TYPE_RATIONAL) {
        SetRat(i, choices->GetRat(k));
      }
      return;
    }
  }
  if (SDKIsLongType(type)) {
    // Assumes even spacing and derives the entry from the first two labels: with 100, 150 and so
    // on, "300" gives (300 - 100) / 50 = 4. The label of that entry must still match, so an uneven
    // list cannot yield a wrong value. The count test also guarantees that entry 1 exists.
    if (choices && count > kGuessAbove) {
      const int64_t a = SDKLeadingNumber(GetChoiceText(0, 0));
      const int64_t b = SDKLeadingNumber(GetChoiceText(1, 0));
      if (a != b) {
        const int64_t k = (SDKLeadingNumber(text) - a) / (b - a);
        if (k >= 0 && k < count && Same(GetChoiceText(static_cast<int32_t>(k), 0), text)) {
          SetLong(i, choices->GetLong(static_cast<int32_t>(k)));
          return;
        }
      }
    }
    // Catches what the guess missed. Lists of kSearchBelow entries or more are not walked here,
    // which bounds the label formatting one call can cause.
    if (choices && count < kSearchBelow) {
      for (int32_t k = 0; k < count; ++k) {
        if (Same(GetChoiceText(k, 0), text)) {
          SetLong(i, choices->GetLong(k));
          return;
        }
      }
    }
    // No label matched, so the leading number is stored: "12 mm" stores 12, and a text without
    // digits stores 0.
    SetLong(i, SDKLeadingNumber(text));
    return;
  }
  if (type == SDK_TYPE_ASCII) {
    if (choices && choices->GetFlags() == SDK_CHOICE_ANY) {
      // The untranslated default is stored in place of its translation, because GetText recognises
      // the default by comparing with that form.
      const std::string untranslated = choices->GetAsciiDefault();
      if (Same(text, SDKTranslateText(m_Registry, untranslated.c_str()))) {
        SetAscii(untranslated.c_str());
        return;
      }
    }
    SetAscii(text);
    return;
  }
  if (type == SDK_TYPE_RATIONAL) SetRat(i, SDKRationalFromText(text));
}
