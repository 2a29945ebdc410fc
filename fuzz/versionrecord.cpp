// The version records of binaries: a file's ELF section table and the record text in it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "svctool/common/FileVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto read = [data, size](uint64_t offset, void* out, size_t n) {
    if (offset > size || n > size - offset) return false;
    std::memcpy(out, data + offset, n);
    return true;
  };
  if (const auto record = ReadElfSection(read, size, ".m470_version", 64 * 1024)) {
    if (const auto block = CVersionBlock::Parse(*record)) block->QueryFirstLanguage("FileVersion");
  }
  if (const auto block = CVersionBlock::Parse(std::string_view(reinterpret_cast<const char*>(data), size))) {
    block->QueryFirstLanguage("LegalCopyright");
  }
  return 0;
}
