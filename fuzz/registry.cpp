// Registry store files: any bytes parse (lines not understood kept as they were) and the store
// survives a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/RegistryStore.h"

namespace registry = platform::registry;

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  registry::Store store = registry::ParseStore(bytes);
  registry::ParseGeneration(bytes);
  const std::string text = registry::SerializeStore(store);
  const registry::Store again = registry::ParseStore(text);
  Check(again.ownFormat);
  Check(registry::SerializeStore(again) == text);
  Check(registry::ParseGeneration(text) == store.generation);
  return 0;
}
