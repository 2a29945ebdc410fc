// Copies of shared libraries that need a library no machine has; a library's dynamic entries,
// sections and symbols.

#include "tests/support/ElfNeeds.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace m470test {

namespace fs = std::filesystem;

// Reads the whole file into memory, finds each dynamic section through the section headers, and
// changes the matching name in place in the string table that section links to. The copy is
// written even when no name matched; only the result tells the two apart.
bool CopyNeedingAbsent(const fs::path& from, const fs::path& to, const std::string& wanted) {
  std::ifstream in(from, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header{};
  if (bytes.size() < sizeof header) return false;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
  // Copies the header out with memcpy, since its place in the bytes need not be aligned for the
  // struct; false for an index or offset outside the file.
  const auto section = [&](size_t index, Elf64_Shdr* out) {
    const size_t at = header.e_shoff + index * header.e_shentsize;
    if (index >= header.e_shnum || at + sizeof *out > bytes.size()) return false;
    std::memcpy(out, bytes.data() + at, sizeof *out);
    return true;
  };
  bool patched = false;
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr dynamic{}, strings{};
    if (!section(i, &dynamic) || dynamic.sh_type != SHT_DYNAMIC || !section(dynamic.sh_link, &strings)) continue;
    const size_t end = dynamic.sh_offset + dynamic.sh_size;
    for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= end; at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry{};
      if (at + sizeof entry > bytes.size()) return false;
      std::memcpy(&entry, bytes.data() + at, sizeof entry);
      // For DT_NEEDED the value is the name's offset in the linked string table. Other tags hold
      // other things there, so the sum is used only after the tag check.
      const size_t name = strings.sh_offset + entry.d_un.d_val;
      if (entry.d_tag != DT_NEEDED || name + wanted.size() >= bytes.size()) continue;
      // The compare takes in the closing NUL, so "libSDL2-2.0.so.0" does not match a longer name
      // that starts with it.
      if (bytes.compare(name, wanted.size() + 1, wanted.c_str(), wanted.size() + 1) != 0) continue;
      // Changing one character keeps the length, so no offset in the file moves:
      // "libSDL2-2.0.so.0" becomes "libSDL2-2.0.so.9".
      bytes[name + wanted.size() - 1] = '9';
      patched = true;
    }
  }
  std::ofstream(to, std::ios::binary) << bytes;
  fs::permissions(to, fs::perms::owner_all);
  return patched;
}

// Finds the dynamic table through the program headers, as the loader does, so it does not depend
// on section headers. The first entry with the tag wins.
std::optional<uint64_t> DynamicEntry(const fs::path& file, int64_t tag) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header{};
  if (bytes.size() < sizeof header) return std::nullopt;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return std::nullopt;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    const size_t at = header.e_phoff + i * header.e_phentsize;
    Elf64_Phdr segment{};
    if (at + sizeof segment > bytes.size()) return std::nullopt;
    std::memcpy(&segment, bytes.data() + at, sizeof segment);
    if (segment.p_type != PT_DYNAMIC) continue;
    for (size_t d = segment.p_offset; d + sizeof(Elf64_Dyn) <= segment.p_offset + segment.p_filesz; d += sizeof(Elf64_Dyn)) {
      if (d + sizeof(Elf64_Dyn) > bytes.size()) return std::nullopt;
      Elf64_Dyn entry{};
      std::memcpy(&entry, bytes.data() + d, sizeof entry);
      // DT_NULL ends the table; entries after it do not count, even when the segment is larger.
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == tag) return entry.d_un.d_val;
    }
  }
  return std::nullopt;
}

namespace {

// A file held in memory with its ELF header. Empty `bytes` marks a file that is too short or not
// 64-bit ELF, and Section then fails for every index.
struct ElfFile {
  std::string bytes;
  Elf64_Ehdr header{};

  explicit ElfFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof header) {
      // The header stays all zero here, so callers see no sections and their loops do not run.
      bytes.clear();
      return;
    }
    std::memcpy(&header, bytes.data(), sizeof header);
    // The header keeps what was read, so e_shnum may be non-zero; callers then stop at the first
    // Section that fails.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) bytes.clear();
  }
  bool Section(size_t index, Elf64_Shdr* out) const {
    const size_t at = header.e_shoff + index * header.e_shentsize;
    if (bytes.empty() || index >= header.e_shnum || at + sizeof *out > bytes.size()) return false;
    std::memcpy(out, bytes.data() + at, sizeof *out);
    return true;
  }
  // The NUL-ended text at `offset` of string table section `table`; empty when out of the file.
  std::string Text(size_t table, uint64_t offset) const {
    Elf64_Shdr strings{};
    if (!Section(table, &strings) || offset >= strings.sh_size) return {};
    const size_t at = strings.sh_offset + offset;
    if (at >= bytes.size()) return {};
    // A text with no NUL before the end of the file counts as unreadable and comes back empty.
    const size_t end = bytes.find('\0', at);
    return end == std::string::npos ? std::string() : bytes.substr(at, end - at);
  }
};

}  // namespace

std::vector<ElfSection> Sections(const fs::path& file) {
  const ElfFile elf(file);
  std::vector<ElfSection> sections;
  for (size_t i = 0; i < elf.header.e_shnum; ++i) {
    Elf64_Shdr section{};
    // One unreadable header gives up the whole list, so a caller never gets part of it.
    if (!elf.Section(i, &section)) return {};
    sections.push_back({elf.Text(elf.header.e_shstrndx, section.sh_name), section.sh_addr, section.sh_size});
  }
  return sections;
}

std::set<std::string> SymbolNames(const fs::path& file) {
  const ElfFile elf(file);
  std::set<std::string> names;
  for (size_t i = 0; i < elf.header.e_shnum; ++i) {
    Elf64_Shdr table{};
    if (!elf.Section(i, &table)) return {};
    // The loop steps by sizeof(Elf64_Sym), so a table with another entry size is passed over.
    if (table.sh_type != SHT_SYMTAB || table.sh_entsize != sizeof(Elf64_Sym)) continue;
    for (uint64_t at = table.sh_offset; at + sizeof(Elf64_Sym) <= table.sh_offset + table.sh_size; at += sizeof(Elf64_Sym)) {
      if (at + sizeof(Elf64_Sym) > elf.bytes.size()) return {};
      Elf64_Sym symbol{};
      std::memcpy(&symbol, elf.bytes.data() + at, sizeof symbol);
      // An undefined symbol is one the file only refers to. The names lie in the string table that
      // sh_link gives, and the set merges local symbols of the same name.
      if (symbol.st_shndx != SHN_UNDEF) names.insert(elf.Text(table.sh_link, symbol.st_name));
    }
  }
  return names;
}

}  // namespace m470test
