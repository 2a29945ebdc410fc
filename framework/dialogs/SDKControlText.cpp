// Control texts: the general grammar, option items, XML properties, colour texts, and whether a
// text is one of the bound tag's choices.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKCustCtrlC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/text/NoCase.h"
#include "platform/ui/gdi/Gdi.h"

using platform::ui::COLORREF;

namespace {

// A COLORREF holds blue in the high byte, then green, then red in the lowest, which is why red is
// 0x0000FF and blue 0xFF0000.
struct NamedColor {
  const char* name;
  COLORREF value;
};
// The order matters, because an abbreviated text takes the first name that begins with it: "gr"
// gives green, not gray, and "b" gives blue, not black.
constexpr NamedColor kNamedColors[] = {
    {.name = "red", .value = 0x0000FF},      {.name = "green", .value = 0x00FF00},
    {.name = "blue", .value = 0xFF0000},     {.name = "black", .value = 0x000000},
    {.name = "white", .value = 0xFFFFFF},    {.name = "gray", .value = 0x808080},
    {.name = "lightgray", .value = 0xC0C0C0}, {.name = "darkgray", .value = 0x404040},
    {.name = "teal", .value = 0x808000},     {.name = "yellow", .value = 0x00FFFF},
};

// Keeps the index and not the colour, so the user's current system colour is read each time a text
// is parsed.
struct SystemColor {
  const char* name;
  int index;
};
// A name that is also the beginning of a longer one must stand first. COLOR_WINDOW comes before
// COLOR_WINDOWFRAME and COLOR_WINDOWTEXT; the other way round the short name would select the long
// one's colour.
constexpr SystemColor kSystemColors[] = {
    {.name = "COLOR_3DDKSHADOW", .index = 21},     {.name = "COLOR_3DFACE", .index = 15},
    {.name = "COLOR_BTNFACE", .index = 15},        {.name = "COLOR_3DHILIGHT", .index = 20},
    {.name = "COLOR_3DHIGHLIGHT", .index = 20},    {.name = "COLOR_BTNHILIGHT", .index = 20},
    {.name = "COLOR_BTNHIGHLIGHT", .index = 20},   {.name = "COLOR_3DLIGHT", .index = 22},
    {.name = "COLOR_3DSHADOW", .index = 16},       {.name = "COLOR_BTNSHADOW", .index = 16},
    {.name = "COLOR_ACTIVEBORDER", .index = 10},   {.name = "COLOR_ACTIVECAPTION", .index = 2},
    {.name = "COLOR_APPWORKSPACE", .index = 12},   {.name = "COLOR_BACKGROUND", .index = 1},
    {.name = "COLOR_DESKTOP", .index = 1},         {.name = "COLOR_BTNTEXT", .index = 18},
    {.name = "COLOR_CAPTIONTEXT", .index = 9},     {.name = "COLOR_GRAYTEXT", .index = 17},
    {.name = "COLOR_HIGHLIGHT", .index = 13},      {.name = "COLOR_HIGHLIGHTTEXT", .index = 14},
    {.name = "COLOR_INACTIVEBORDER", .index = 11}, {.name = "COLOR_INACTIVECAPTION", .index = 3},
    {.name = "COLOR_INACTIVECAPTIONTEXT", .index = 19}, {.name = "COLOR_INFOBK", .index = 24},
    {.name = "COLOR_INFOTEXT", .index = 23},       {.name = "COLOR_MENU", .index = 4},
    {.name = "COLOR_MENUTEXT", .index = 7},        {.name = "COLOR_SCROLLBAR", .index = 0},
    {.name = "COLOR_WINDOW", .index = 5},          {.name = "COLOR_WINDOWFRAME", .index = 6},
    {.name = "COLOR_WINDOWTEXT", .index = 8},
};

// The colour text compared over its own length: a leading part selects the first name with it.
bool NameStartsWith(const char* name, std::string_view text) {
  // An empty text is refused here, since it would otherwise match the first name of the table.
  return !text.empty() && std::strlen(name) >= text.size() &&
         platform::text::EqualsNoCase(std::string_view(name).substr(0, text.size()), text);
}

// Reads up to the first character that is no digit, so "600%Name" gives 600; a text without a
// leading number gives 0.
int32_t ReadDecimal(const char* p) { return static_cast<int32_t>(std::strtol(p, nullptr, 10)); }

// The number of a value text: a long, or a rational "n" or "n/d" as numerator and denominator.
bool ReadRational(const char* text, int64_t* num, int64_t* den) {
  // The end pointer shows how far the number reached. The outputs may already be written when the
  // answer is false, so use them only after true.
  char* end = nullptr;
  *num = std::strtoll(text, &end, 10);
  if (end == text) return false;
  *den = 1;
  if (*end == '/') {
    const char* d = end + 1;
    *den = std::strtoll(d, &end, 10);
    if (end == d || *den == 0) return false;
  }
  // Moves the sign to the numerator: "3/-2" becomes -3 and 2. IsValidChoiceText multiplies both
  // sides of a comparison by this denominator, which keeps the order only while it is positive.
  if (*den < 0) {
    *num = -*num;
    *den = -*den;
  }
  return *end == '\0';
}

}  // namespace

// Takes the text apart from the outside in. "%600%Res%100|0x3,1,x" gives second field "1", rest
// "x", mask 3, divisor 600, multiple 100 and name "Res". Parts that are missing leave the mask and
// the filters as they were, while the second field and the rest are emptied first.
void SDKCustCtrlC::ParseText(const char* text) {
  std::string name = text ? text : "";
  m_Second.clear();
  m_Rest.clear();
  // The commas are split off first, so a '|' or '%' in a value or label is not taken for a mask or
  // filter.
  if (const size_t comma = name.find(','); comma != std::string::npos) {
    const std::string after = name.substr(comma + 1);
    name.resize(comma);
    const size_t second = after.find(',');
    m_Second = after.substr(0, second);
    if (second != std::string::npos) m_Rest = after.substr(second + 1);
  }
  // The mask is hexadecimal with or without "0x": "|1F" and "|0x1F" both give 31. It is cut off
  // before the filters because it stands behind them.
  if (const size_t bar = name.find('|'); bar != std::string::npos) {
    const char* p = name.c_str() + bar + 1;
    if (*p == '0') ++p;
    if (*p == 'x' || *p == 'X') ++p;
    uint32_t mask = 0;
    while (std::isxdigit(static_cast<unsigned char>(*p))) {
      const char c = *p++;
      mask = mask * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                           : std::tolower(c) - 'a' + 10);
    }
    m_Mask = mask;
    name.resize(bar);
  }
  // The leading "%n%" must go before the search for a trailing '%', which would otherwise find
  // this one and leave an empty name. It counts only when a second '%' closes it.
  if (!name.empty() && name[0] == '%') {
    if (const size_t second = name.find('%', 1); second != std::string::npos) {
      m_DivisorFilter = ReadDecimal(name.c_str() + 1);
      name.erase(0, second + 1);
    }
  }
  if (const size_t percent = name.find('%'); percent != std::string::npos) {
    m_MultipleFilter = ReadDecimal(name.c_str() + percent + 1);
    name.resize(percent);
  }
  m_Name = name;
}

// Passes over count separators and answers the first '<' after them, or null. With fewer
// separators it searches from behind the last one found, so a short text can still supply options.
const char* SDKCustCtrlC::FindOptions(const char* text, int32_t count, char separator) {
  if (!text) return nullptr;
  const char* p = text;
  for (int32_t skipped = 0; skipped < count; ++skipped) {
    const char* next = std::strchr(p, separator);
    if (!next) break;
    p = next + 1;
  }
  return std::strchr(p, '<');
}

// Options are written "<name>" or "<name:value>". In "tag,1<limit:5><spin>" with count 1, "limit"
// gives "5" and "spin" gives an empty value. Names must match whole and in case, and value is left
// untouched when the answer is false.
bool SDKCustCtrlC::GetOption(const char* text, const char* name, int32_t count, char separator, std::string* value) {
  const char* p = FindOptions(text, count, separator);
  while (p && *p == '<') {
    const char* close = std::strchr(p, '>');
    // An item without its '>' ends the search, even if further items follow.
    if (!close) return false;
    const std::string item(p + 1, close);
    const size_t colon = item.find(':');
    if (item.substr(0, colon) == name) {
      if (value) *value = colon == std::string::npos ? "" : item.substr(colon + 1);
      return true;
    }
    p = std::strchr(close + 1, '<');
  }
  return false;
}

// Tries the plain names, then the system names, then a number. "0xFF" is read as hexadecimal and
// gives red; other text is read as decimal, so an empty or unknown one ends as 0, black.
COLORREF SDKCustCtrlC::ParseColor(const char* text) {
  const std::string_view t = text ? text : "";
  for (const NamedColor& c : kNamedColors) {
    if (NameStartsWith(c.name, t)) return c.value;
  }
  for (const SystemColor& c : kSystemColors) {
    if (NameStartsWith(c.name, t)) return platform::ui::GetSysColor(c.index);
  }
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    return static_cast<COLORREF>(std::strtoul(std::string(t.substr(2)).c_str(), nullptr, 16));
  }
  return static_cast<COLORREF>(std::strtoul(std::string(t).c_str(), nullptr, 10));
}

// Needs "<?xml", then "<properties " behind it, and a "/>" as the last slash of the text;
// otherwise it answers false with the list already emptied. Attributes read before a misplaced
// character are kept.
bool SDKCustCtrlC::ParseProperties(const char* text) {
  m_Properties.Clear();
  const std::string all = text ? text : "";
  size_t xml = std::string::npos;
  for (size_t at = all.find('<'); at != std::string::npos; at = all.find('<', at + 1)) {
    if (platform::text::EqualsNoCase(std::string_view(all).substr(at, 5), "<?xml")) {
      xml = at;
      break;
    }
  }
  if (xml == std::string::npos) return false;
  size_t element = std::string::npos;
  for (size_t at = all.find('<', xml + 1); at != std::string::npos; at = all.find('<', at + 1)) {
    if (platform::text::EqualsNoCase(std::string_view(all).substr(at, 12), "<properties ")) {
      element = at;
      break;
    }
  }
  if (element == std::string::npos) return false;
  const size_t slash = all.rfind('/');
  if (slash == std::string::npos || slash < element || slash + 1 >= all.size() || all[slash + 1] != '>') return false;
  // Attributes: name = 'value' or "value", separated by white space, which counts only inside a
  // value (`name = 'v'` reads as `name='v'`); anything out of place ends.
  std::string name;
  // Skips the 12 characters of "<properties ", so reading starts at the first attribute.
  size_t i = element + 12;
  const auto skipSpace = [&] {
    while (i < all.size() && std::isspace(static_cast<unsigned char>(all[i]))) ++i;
  };
  while (i < all.size()) {
    const char c = all[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '/') {
      if (name.empty() && i + 1 < all.size() && all[i + 1] == '>') break;
      break;
    }
    if (c == '>' || c == '"' || c == '\'') break;
    if (c == '=') {
      if (name.empty()) break;
      ++i;
      skipSpace();
      if (i >= all.size() || (all[i] != '"' && all[i] != '\'')) break;
      const char quote = all[i];
      // The value ends at the same kind of quote that opened it, so the other kind may appear
      // inside.
      const size_t end = all.find(quote, i + 1);
      if (end == std::string::npos) break;
      m_Properties.Set(name, all.substr(i + 1, end - i - 1));
      name.clear();
      i = end + 1;
      continue;
    }
    // White space was skipped above without ending the name, so the parts on both sides of it join
    // into one.
    name += c;
    ++i;
  }
  // A colour that is not given keeps the value the control already had.
  if (const std::string* color = m_Properties.Find("textcolor")) m_TextColor = ParseColor(color->c_str());
  if (const std::string* color = m_Properties.Find("backcolor")) m_BackColor = ParseColor(color->c_str());
  return !m_Properties.Empty();
}

bool SDKCustCtrlC::IsValidChoiceText(const char* text) {
  if (!m_Tag || !text) return false;
  SDKChoicePtrC choices = m_Tag->GetChoices();
  if (!choices) return false;
  const uint32_t flags = choices->GetFlags();
  // A mask forces the comparison with the listed texts even when the choices are not flagged as a
  // list.
  if ((flags & SDK_CHOICE_LIST) || m_Mask != 0) {
    const int32_t count = choices->GetCount();
    for (int32_t k = 0; k < count; ++k) {
      if (std::strcmp(m_Tag->GetChoiceText(k, static_cast<int32_t>(m_Mask)), text) == 0) return true;
    }
    return false;
  }
  if (flags & SDK_CHOICE_RANGE) {
    const int32_t type = m_Tag->GetType();
    if (SDKIsLongType(type)) {
      char* end = nullptr;
      const long long v = std::strtoll(text, &end, 10);
      if (end == text) return false;
      // Both limits are included and steps count from the lower one. With 10 to 100 in steps of 5,
      // 25 passes because 15 divides by 5, and 27 does not. Steps of 0 and 1 are let through
      // first, which also keeps the remainder from dividing by 0.
      const int64_t lo = choices->GetLong(SDK_CHOICE_FIRST), hi = choices->GetLong(SDK_CHOICE_LAST);
      const int64_t step = choices->GetLong(SDK_CHOICE_STEP);
      if (v < lo || v > hi) return false;
      return step == 0 || step == 1 || (v - lo) % step == 0;
    }
    if (type == SDK_TYPE_RATIONAL) {
      int64_t n = 0, d = 1;
      if (!ReadRational(text, &n, &d)) return false;
      const SDKRatC lo = choices->GetRat(SDK_CHOICE_FIRST), hi = choices->GetRat(SDK_CHOICE_LAST);
      const SDKRatC step = choices->GetRat(SDK_CHOICE_STEP);
      // Avoids fractions: 5/2 against 2/1 compares 5*1 with 2*2 and gives 1. A limit with
      // denominator 0 is treated as having denominator 1.
      auto compare = [&](const SDKRatC& r) {  // sign of text - r, by cross-multiplying
        const int64_t rn = r.m_Num, rd = r.m_Den == 0 ? 1 : r.m_Den;
        const int64_t left = n * rd, right = rn * d;
        return (left > right) - (left < right);
      };
      if (compare(lo) < 0 || compare(hi) > 0) return false;
      const int64_t stepQuotient = step.m_Den == 0 ? 0 : step.m_Num / step.m_Den;
      if (stepQuotient == 0 || stepQuotient == 1) return true;  // a step below 1 is not checked
      const int64_t loQuotient = lo.m_Den == 0 ? 0 : lo.m_Num / lo.m_Den;
      // Steps are checked on whole parts only: with lower limit 10 and step 10, 61/2 counts as 30,
      // and 30 - 10 divides by 10.
      return (n / d - loQuotient) % stepQuotient == 0;
    }
    return false;
  }
  return (flags & SDK_CHOICE_ANY) != 0;
}
