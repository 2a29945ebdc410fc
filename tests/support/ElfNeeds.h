#pragma once
// Copies of shared libraries that need a library no machine has, so that the real loader fails on
// them as on a machine without it; what a library's dynamic section asks of the loader; and the
// sections and symbols of its layout.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace m470test {

// Copies `from` to `to` with its need of `soname` (such as "libSDL2-2.0.so.0") renamed, its last
// character made '9', in the copy's dynamic string table. False when the library has no such need.
bool CopyNeedingAbsent(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& soname);

// The value of the dynamic section's entry `tag` (DT_RELRSZ, DT_RELACOUNT, ...) of the 64-bit ELF
// file `file`; nullopt when the file has no such entry or is no readable ELF file.
std::optional<uint64_t> DynamicEntry(const std::filesystem::path& file, int64_t tag);

// A section of a 64-bit ELF file: its name, address and size, in the file's order.
struct ElfSection {
  std::string name;
  uint64_t address = 0;
  uint64_t size = 0;
};
// Empty when the file is no readable ELF file.
std::vector<ElfSection> Sections(const std::filesystem::path& file);

// The names of the symbols a 64-bit ELF file defines in its full symbol table (.symtab, local ones
// too); empty when the file has none or is no readable ELF file.
std::set<std::string> SymbolNames(const std::filesystem::path& file);

}  // namespace m470test
