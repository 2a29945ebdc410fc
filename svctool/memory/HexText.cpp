/*
 * Converts between hexadecimal text and 32-bit values. The parsers share DigitValue, which answers
 * -1 for a character that is no digit, and differ in what follows: the strict one gives up, the
 * loose one counts it as 0, and ParseHexText strips prefix and suffix before parsing strictly.
 */
#include "svctool/memory/HexText.h"

#include <algorithm>
#include <cstdio>

namespace brisko {

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEF";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int DigitValue(char c) {
  const size_t at = kDigits.find(Upper(c));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::optional<uint32_t> ParseHexStrict(std::string_view text) {
  uint32_t value = 0;
  for (const char c : text) {
    const int digit = DigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

std::string NormalizeHexText(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  std::string_view rest = upper;
  // The text is already upper case, so "0x1f00h" arrives as "0X1F00H" and leaves "1F00". One
  // prefix and one suffix are removed at most.
  if (rest.starts_with("0X")) rest.remove_prefix(2);
  if (rest.ends_with('H')) rest.remove_suffix(1);
  if (!std::all_of(rest.begin(), rest.end(), [](char c) { return DigitValue(c) >= 0; })) return {};
  return std::string(rest);
}

std::optional<uint32_t> ParseHexText(std::string_view text) {
  const std::string digits = NormalizeHexText(text);
  if (digits.empty()) return std::nullopt;
  return ParseHexStrict(digits);
}

uint32_t ParseHexLoose(std::string_view text) {
  uint32_t value = 0;
  for (const char c : text) value = value << 4 | static_cast<uint32_t>(std::max(DigitValue(c), 0));
  return value;
}

std::string FormatHexFixed(uint32_t value, int digits) {
  digits = std::clamp(digits, 1, 8);
  char text[16];
  // Eight digits skip the mask, since shifting a 32-bit value by 32 is undefined. For two digits
  // the mask is FF, so 1234 gives "34".
  std::snprintf(text, sizeof text, "%0*X", digits, digits == 8 ? value : value & ((1u << (4 * digits)) - 1));
  return text;
}

std::string FormatHexMinimal(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

}  // namespace brisko
