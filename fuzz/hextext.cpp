// The memory and configuration dialogs read addresses and values a person types. Whatever the
// text, the parsers answer without fault, and they agree with each other and with the formatters:
// a text the strict parser takes means the same to the loose one and to the dialog parser, a
// normalised text holds digits only, and every formatted value reads back as itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "svctool/memory/HexText.h"
#include "svctool/memory/ScannerCfgDlg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brisko;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<uint32_t> strict = ParseHexStrict(text);
  const uint32_t loose = ParseHexLoose(text);
  if (strict) {
    fuzz::Check(*strict == loose);
    if (!text.empty()) fuzz::Check(ParseHexText(text) == strict);
  }
  const std::string digits = NormalizeHexText(text);
  fuzz::Check(digits.find_first_not_of("0123456789ABCDEF") == std::string::npos);
  const std::optional<uint32_t> parsed = ParseHexText(text);
  fuzz::Check(parsed.has_value() == !digits.empty());
  if (parsed) fuzz::Check(*parsed == ParseHexStrict(digits).value_or(~*parsed));
  ParseDecimalLoose(text);

  // Every value formats to digits that read back.
  fuzz::Input in(data, size);
  const uint32_t value = in.U32();
  fuzz::Check(ParseHexStrict(FormatHexMinimal(value)) == value);
  fuzz::Check(ParseHexText(FormatHexFixed(value, 8) + "h") == value);
  for (int n = 1; n <= 8; ++n) {
    const std::string fixed = FormatHexFixed(value, n);
    fuzz::Check(fixed.size() == static_cast<size_t>(n));
    fuzz::Check(ParseHexStrict(fixed) == (n == 8 ? value : value & ((1u << (4 * n)) - 1)));
  }
  fuzz::Check(ParseDecimalLoose(std::to_string(value)) == value);
  return 0;
}
