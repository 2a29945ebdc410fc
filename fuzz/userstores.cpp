// The user's page-size and preference stores as anything may have left them in the registry:
// values of the wrong type or size, Width 0, a missing Index, huge ".Length" counts, "a/0", long
// texts. The page-size list never holds an entry without its extents, reads the same twice and
// keeps its order; a delete takes one entry away; stored
// preference texts parse into at most the counted pieces, never with a zero denominator.
//
// Input: u8 entry count, then per entry u8 name length, the name, u8 value mask, u8 type bits and
// six u32 values; then u8 count, u8 rational, and the preference text.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/pagesize/PageSizeStore.h"
#include "driver/preferences/UserPreferenceStore.h"
#include "fuzz/FuzzSupport.h"
#include "platform/folders/Folders.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"

using namespace platform;

namespace {

constexpr const char* kPath = "Software\\Tarvo Electronics Inc.\\Fuzz\\PageSize";
constexpr const char* kValueNames[] = {"Width", "Length", "Units", "Custom", "Index", "Rotation", "VsPageSize"};

// One value as anything may have left it: of its own type and size, or of another.
registry::NamedValue Value(const char* name, uint32_t value, bool wrongType, fuzz::Input& input) {
  const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
  const std::string_view text = input.Text(input.U8() % 64);
  const bool binary = std::string_view(name) == "Custom" || std::string_view(name) == "Rotation";
  const bool sz = std::string_view(name) == "VsPageSize";
  if (sz) return {name, wrongType ? REG_DWORD : REG_SZ, std::string(text)};
  if (binary) return {name, wrongType ? REG_DWORD : REG_BINARY, std::string(bytes, wrongType ? 4 : value % 3)};
  return {name, wrongType ? REG_BINARY : REG_DWORD, std::string(bytes, wrongType ? value % 5 : 4)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Nothing but this target writes the user's store: each input replaces the whole file with the
  // entries it holds, as a writer would have left them, in one write instead of one per entry.
  static const std::filesystem::path userStore = [] {
    fuzz::Sysroot();
    std::filesystem::create_directories(platform::folders::RegistryDir());
    return platform::folders::RegistryDir() / "HKEY_CURRENT_USER";
  }();
  fuzz::Input input(data, size);
  registry::Store written;
  const int entries = input.U8() % 12;
  for (int e = 0; e < entries; ++e) {
    std::string name(input.Text(input.U8() % 40));
    std::replace(name.begin(), name.end(), '\\', '_');
    if (name.empty()) name = "e" + std::to_string(e);
    const uint8_t mask = input.U8();
    const uint8_t wrong = input.U8();
    // An entry's key with its values, as the registry's calls one by one would leave it.
    // The registry's calls take a C string: a name ends at its first NUL.
    const std::vector<std::string> path = registry::SplitPath((std::string(kPath) + "\\" + name).c_str());
    registry::Key* key = registry::WithinLimits(path) ? &written.root : nullptr;
    for (size_t p = 0; key && p < path.size(); ++p) key = &key->Child(path[p]);
    for (int v = 0; v < 7; ++v) {
      const uint32_t value = input.U32();
      if (!(mask & (1u << v))) continue;
      registry::NamedValue named = Value(kValueNames[v], value, (wrong >> v) & 1, input);
      if (key) key->SetValue(named.name, named.type, std::move(named.bytes));
    }
  }
  {
    // A new file each time, never the one the registry holds open: its stamp tells the change.
    static const std::filesystem::path next = std::filesystem::path(userStore) += ".next";
    const std::string text = registry::SerializeStore(written);
    std::ofstream(next, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
    std::filesystem::rename(next, userStore);
  }
  pagesize::PageSizeStoreC store(kPath);
  const std::vector<pagesize::EntryC> read = store.Read();
  for (const pagesize::EntryC& e : read) fuzz::Check(e.width != 0 && e.length != 0);
  const std::vector<pagesize::EntryC> again = store.Read();
  fuzz::Check(again.size() == read.size());
  for (size_t k = 0; k < read.size(); ++k) fuzz::Check(again[k].name == read[k].name);
  const bool indexed = std::all_of(read.begin(), read.end(), [](const pagesize::EntryC& e) { return e.index >= 0; });
  for (size_t k = 1; indexed && k < read.size(); ++k) {
    const bool customBefore = read[k - 1].record.custom != 0 && read[k].record.custom == 0;
    fuzz::Check(!customBefore);
  }
  if (!read.empty()) {
    const uint32_t before = store.Count();
    const pagesize::EntryC& victim = read[input.U8() % read.size()];
    fuzz::Check(store.Delete(victim.name) == ERROR_SUCCESS);
    fuzz::Check(store.Count() == before - 1);
  }
  // A stored preference text.
  const int32_t count = input.U8();
  const bool rational = input.U8() & 1;
  const std::string text(input.Text(input.Left()));
  std::vector<preference::PieceC> pieces;
  if (preference::ParseValues(text, rational, count, &pieces)) {
    fuzz::Check(static_cast<int32_t>(pieces.size()) <= count);
    for (const preference::PieceC& p : pieces) fuzz::Check(p.den > 0);
  }
  return 0;
}
