// "ledAdjustment.txt" as the sensor level monitor reads it back: whatever the text, the reader
// answers without fault; a refused text changes no field, an accepted one leaves every field within
// its range, and what the setting then writes reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "svctool/monitor/LedAdjustmentFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brisko;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CSetting setting;
  // Every level above its range before the read: an accepted file must not leave one there
  // that it named.
  for (const LedFileField& field : LedFileFields()) {
    if (field.levelField) *field.levelField(setting) = 0xFFFF;
  }
  const CSetting before = setting;
  const LedFileResult result = ParseLedAdjustment(text, setting);
  fuzz::Check(result == LedFileResult::Read || result == LedFileResult::Refused);
  if (result == LedFileResult::Refused) {
    fuzz::Check(std::memcmp(static_cast<const tagSETTING*>(&setting), static_cast<const tagSETTING*>(&before),
                            sizeof(tagSETTING)) == 0);
    return 0;
  }
  for (const LedFileField& field : LedFileFields()) {
    if (field.levelField) {
      const uint16_t level = *field.levelField(setting);
      fuzz::Check(level == 0xFFFF || level <= kLedLevelMax);
      if (level == 0xFFFF) *field.levelField(setting) = 0;
    }
  }
  CSetting again;
  fuzz::Check(ParseLedAdjustment(FormatLedAdjustment(setting), again) == LedFileResult::Read);
  for (const LedFileField& field : LedFileFields()) {
    if (field.byteField) fuzz::Check(*field.byteField(again) == *field.byteField(setting));
    else fuzz::Check(*field.levelField(again) == *field.levelField(setting));
  }
  return 0;
}
