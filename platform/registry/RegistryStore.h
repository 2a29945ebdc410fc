#pragma once
// The content of one registry root (a tree of keys with typed values) and its file format.
//
// File format (text, one record per line, LF breaks):
//   M470 registry 1                 first line; identifies the format
//   generation <n>                  counts the writes, so readers notice a change
//   key <name>\<name>\...           starts a key (created with its parents); "key" alone is the root;
//                                   written for keys with values and for keys without subkeys
//   value "<name>" <type> <data>    a value of the key started last
// Names are escaped: '%', '"', '\' and bytes below 0x20 or 0x7F as %XX (hex). <type> is the
// decimal type number; <data> is "sz:" and the escaped bytes for the string types, "dword:" and a
// decimal number for a REG_DWORD of 4 bytes, "qword:" likewise for a REG_QWORD of 8 bytes, else
// "hex:" and two hex digits per byte. Keys are written sorted, values in creation order.
// A line that does not parse (a damaged line, a value type or data form it does not know, a key
// beyond the limits below, and the lines after such a key line) is kept as it was with the last
// key read before it, and written back after that key's values, so that a rewrite loses nothing it
// did not understand. A file whose first line is not this format's (a newer one) is read as far as
// it goes but marked: it must not be rewritten. No input makes the parser fail.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/NoCase.h"

namespace platform::registry {

using text::EqualsNoCase;
using text::NoCaseLess;

// The first line of a store file of this format.
inline constexpr std::string_view kStoreMagic = "M470 registry 1";

struct Value {
  std::string name;  // as written; "" is the key's default value
  uint32_t type = 0;
  std::string data;  // the bytes as stored
};

struct Key {
  std::vector<Value> values;  // creation order
  std::map<std::string, std::unique_ptr<Key>, NoCaseLess> subkeys;  // names as written, sorted
  std::vector<std::string> unread;  // lines of this key's part of the file the parser did not understand

  Key* Find(std::string_view child) const;
  Key& Child(std::string_view child);  // found or created
  Value* FindValue(std::string_view valueName);
  void SetValue(std::string_view valueName, uint32_t type, std::string data);
  bool DeleteValue(std::string_view valueName);
};

// Splits a key path at backslashes; empty parts (leading, trailing, doubled backslashes) are dropped.
std::vector<std::string> SplitPath(std::string_view path);
// The limits of Windows: key names of at most 255 characters, at most 512 levels.
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxKeyDepth = 512;
bool WithinLimits(const std::vector<std::string>& path);

struct Store {
  uint64_t generation = 0;
  Key root;
  // False when the file starts with another format's first line (kept in `firstLine`).
  bool ownFormat = true;
  std::string firstLine;

  // The key at the path below the root; null when absent.
  Key* Find(const std::vector<std::string>& path);
};

Store ParseStore(std::string_view text);
std::string SerializeStore(const Store& store);
// The generation from the start of a store file; 0 when it cannot be read.
uint64_t ParseGeneration(std::string_view head);

}  // namespace platform::registry
