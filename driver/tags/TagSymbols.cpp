// The maker's symbols of its tag numbers, for trace lines. The order is the maker's (not sorted).
#include <cstring>

#include "driver/core/OxaDriverC.h"
#include "driver/panel/VedAvaviLogC.h"
#include "host/isis/TagSymbolTable.h"
#include "driver/tags/TagSymbols.h"
#include "framework/tags/SDKTextBuffers.h"

namespace {

// The kind of the panel library's constant texts that names tags.
constexpr int32_t kConstantTagName = 2;

}  // namespace

std::span<const TagSymbolC> TagSymbolTable() { return kTagSymbols; }

int32_t OxaDriverC::GetTagSymbol(uint32_t number, char* buffer, int32_t size, int32_t option) {
  for (const TagSymbolC& entry : kTagSymbols) {
    if (entry.number != number) continue;
    const auto length = static_cast<int32_t>(std::strlen(entry.symbol));
    if (!buffer) return length + 1;
    if (size <= 0) return 0;
    SDKCopyText(buffer, entry.symbol, size);
    return static_cast<int32_t>(std::strlen(buffer));
  }
  // Other numbers: the panel library's constant texts know them, when it is there.
  VedAvaviLogC* const log = PanelLog();
  if (!log) return -1;
  const auto code = static_cast<int32_t>(number);
  if (!buffer || size <= 0) return log->GetConstantString(code, nullptr, 0, kConstantTagName, option);
  buffer[0] = '\0';
  const int32_t result = log->GetConstantString(code, buffer, size, kConstantTagName, option);
  buffer[size - 1] = '\0';
  return result;
}
