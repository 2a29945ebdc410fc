/*
 * Swaps the decimal character of a number text by looking up the language's separator in a
 * constant table. Both public edit functions get the separator from DecimalSeparator and hand the
 * swap to Replace, differing only in its direction. No state is kept between calls, so the result
 * depends on the arguments alone.
 */
#include "driver/core/DecimalPoint.h"

#include <cstring>

namespace {

struct LanguageSeparator {
  uint16_t language;
  const char* name;
  char separator;
};

// Windows' own LOCALE_SDECIMAL of each language.
constexpr LanguageSeparator kSeparators[] = {
    {.language = 1028, .name = "Chinese (Taiwan)", .separator = '.'},
    {.language = 1029, .name = "Czech", .separator = ','},
    {.language = 1030, .name = "Danish", .separator = ','},
    {.language = 1031, .name = "German (Germany)", .separator = ','},
    {.language = 1032, .name = "Greek", .separator = ','},
    {.language = 1033, .name = "English (United States)", .separator = '.'},
    {.language = 1034, .name = "Spanish (traditional sort)", .separator = ','},
    {.language = 1035, .name = "Finnish", .separator = ','},
    {.language = 1036, .name = "French (France)", .separator = ','},
    {.language = 1037, .name = "Hebrew", .separator = '.'},
    {.language = 1038, .name = "Hungarian", .separator = ','},
    {.language = 1040, .name = "Italian (Italy)", .separator = ','},
    {.language = 1041, .name = "Japanese", .separator = '.'},
    {.language = 1042, .name = "Korean", .separator = '.'},
    {.language = 1043, .name = "Dutch (Netherlands)", .separator = ','},
    {.language = 1044, .name = "Norwegian (Bokmal)", .separator = ','},
    {.language = 1045, .name = "Polish", .separator = ','},
    {.language = 1046, .name = "Portuguese (Brazil)", .separator = ','},
    {.language = 1049, .name = "Russian", .separator = ','},
    {.language = 1053, .name = "Swedish", .separator = ','},
    {.language = 1054, .name = "Thai", .separator = '.'},
    {.language = 1055, .name = "Turkish", .separator = ','},
    {.language = 2052, .name = "Chinese (PRC)", .separator = '.'},
    {.language = 2055, .name = "German (Switzerland)", .separator = '.'},
    {.language = 2057, .name = "English (United Kingdom)", .separator = '.'},
    {.language = 2058, .name = "Spanish (Mexico)", .separator = '.'},
    {.language = 2064, .name = "Italian (Switzerland)", .separator = '.'},
    {.language = 2067, .name = "Dutch (Belgium)", .separator = ','},
    {.language = 2070, .name = "Portuguese (Portugal)", .separator = ','},
    {.language = 3079, .name = "German (Austria)", .separator = ','},
    {.language = 3081, .name = "English (Australia)", .separator = '.'},
    {.language = 3082, .name = "Spanish (modern sort)", .separator = ','},
    {.language = 3084, .name = "French (Canada)", .separator = ','},
    {.language = 4105, .name = "English (Canada)", .separator = '.'},
    {.language = 4108, .name = "French (Switzerland)", .separator = '.'},
};

constexpr uint16_t kPrimaryMask = 0x03FF;
constexpr uint16_t kDefaultSublanguage = 0x0400;
constexpr char kInvariantSeparator = '.';

// A linear search by exact id, so the order of the rows does not matter; null tells
// DecimalSeparator to try its next fallback.
const LanguageSeparator* Find(uint16_t language) {
  for (const LanguageSeparator& row : kSeparators) {
    if (row.language == language) return &row;
  }
  return nullptr;
}

// The null test has to come before strnlen, which would read through the pointer. With a size of 0
// the length is 0 and nothing is touched.
bool Replace(char* text, size_t size, char from, char to) {
  if (!text) return false;
  const size_t length = strnlen(text, size);
  // Changes the first match only and stays inside the measured length, so a text without a
  // terminating zero is handled as well. For a language that uses '.', the byte is overwritten
  // with itself.
  if (char* at = static_cast<char*>(std::memchr(text, from, length))) *at = to;
  return true;
}

}  // namespace

char DecimalSeparator(uint16_t language) {
  const LanguageSeparator* row = Find(language);
  // Keeps the low ten bits, the primary language, and combines them with the default sublanguage.
  // Id 4103 (0x1007) has no row: 0x1007 & 0x03FF is 7, and 0x0400 | 7 is 1031, whose row gives
  // ','. Id 1025 maps to itself, is not found again and ends at '.'.
  if (!row) row = Find(static_cast<uint16_t>(kDefaultSublanguage | (language & kPrimaryMask)));
  return row ? row->separator : kInvariantSeparator;
}

// For language 1031 the text "2.5" becomes "2,5"; LocaleToDecimalPoint turns it back.
bool DecimalPointToLocale(char* text, size_t size, uint16_t language) {
  return Replace(text, size, '.', DecimalSeparator(language));
}

bool LocaleToDecimalPoint(char* text, size_t size, uint16_t language) {
  return Replace(text, size, DecimalSeparator(language), '.');
}
