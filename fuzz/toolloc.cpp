// The service tool's localisation files come from the install tree and the Windows folder, where
// anyone who can write decides what the tool shows; reading one must never go wrong.
#include <cstddef>
#include <cstdint>

#include "svctool/loc/LocDialog.h"
#include "svctool/loc/LocText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CLocText table;
  if (table.LoadBytes(data, size) != 1) return 0;
  static const char* const kSources[] = {"Cancel", "MS Sans Serif/8", "%d of %s pages", "Line one\nLine two", ""};
  static const uint32_t kLanguages[] = {1033, 1031, 1041, 2055, 2058, 0, 0xFFFF};
  for (const uint32_t language : kLanguages) {
    for (const char* source : kSources) {
      char buffer[64];
      table.GetText(buffer, sizeof buffer, source, language);
      std::string font = table.Translate(source, language);
      GetLocFontSize(font.c_str());
      GetLocFontName(font.data());
    }
  }
  // Whatever the file's first names are, look them up too.
  for (size_t i = 0; i < table.LanguageIds().size() && i < 4; ++i) table.Translate("Cancel", table.LanguageIds()[i]);
  for (size_t i = 0; i < table.Lines().size() && i < 8; ++i) {
    const std::string& line = table.Lines()[i];
    if (line.rfind("English=", 0) == 0) table.Translate(line.substr(8), 1031);
  }
  return 0;
}
