// Profile (INI) files: any bytes parse, the text is stable after one round, and edits read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/profile/IniDocument.h"
#include "platform/profile/Profile.h"

using platform::profile::IniDocument;

namespace {
// Aborts in every build, which the fuzzer reports as a crash on the current input.
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  IniDocument doc = IniDocument::Parse(bytes);
  const std::string text = doc.Serialize();
  // The comparison is with the first serialised text, not with the input, which parsing may have
  // normalised.
  Check(IniDocument::Parse(text).Serialize() == text);

  for (const std::string& section : doc.SectionNames()) {
    const auto keys = doc.KeyNames(section);
    Check(keys.has_value());
    Check(doc.SectionEntries(section)->size() == keys->size());
    for (const std::string& key : *keys) {
      const auto value = doc.Value(section, key);
      Check(value.has_value());
      // The number is dropped; the call only has to return for whatever text a value holds.
      platform::profile::ParseProfileInt(*value);
    }
  }

  const auto sections = doc.SectionNames();
  // An input without sections still gets the edits below, in a section that SetValue has to
  // create.
  const std::string section = sections.empty() ? "Fuzz" : sections.front();
  doc.SetValue(section, "fuzz key", "value");
  // The key was set in lower case, so this also holds lookup to ignoring case.
  Check(doc.Value(section, "FUZZ KEY") == "value");
  doc.ReplaceSection(section, {"a=1", "b"});
  // Replacing drops "fuzz key", and the entry without an equals sign must survive as it stands.
  Check(doc.SectionEntries(section) == std::vector<std::string>({"a=1", "b"}));
  doc.DeleteSection(section);
  const std::string edited = doc.Serialize();
  Check(IniDocument::Parse(edited).Serialize() == edited);
  return 0;
}
