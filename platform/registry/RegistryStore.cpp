/*
 * Turns the text of a store file into a tree of keys with their values and back into text.
 * ParseStore reads line by line: a key line moves the current key, the value lines after it fill
 * that key, and a line that does not parse is kept as it stands with the last key read.
 * SerializeStore walks the tree depth first and writes the same line forms, so what one writes the
 * other must be able to read. The methods of Key and Store look up and change the tree in memory
 * and touch no file. ParseGeneration reads the change counter from the start of the text without
 * parsing the rest.
 */
#include "platform/registry/RegistryStore.h"

#include <charconv>
#include <utility>

namespace platform::registry {

namespace {

// The same numbers as the REG_ constants in Registry.h; they are written into the file as the type
// of a value.
constexpr uint32_t kSz = 1, kExpandSz = 2, kDword = 4, kMultiSz = 7, kQword = 11;
constexpr char kHex[] = "0123456789ABCDEF";


int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps a name or string on one line and free of the characters that delimit it: a line feed would
// end the line, a quote the value's name, a backslash the part of a path. So a\b becomes a%5Cb.
// Bytes from 0x80 up pass unchanged.
std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '%' || c == '"' || c == '\\') {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool Unescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must be there: "%4" fails, since 0 + 2 reaches its size of 2, while "%41" gives
    // "A".
    if (i + 2 >= s.size()) return false;
    const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

template <typename T>
bool ParseNumber(std::string_view s, T& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be the number: "12x" fails here, and so does a value too large for T.
  return ec == std::errc() && end == s.data() + s.size();
}

// Moves s past the prefix only on a match, so callers can try one prefix after another on the same
// text.
bool ConsumePrefix(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

std::string LittleEndian(uint64_t v, size_t bytes) {
  std::string out(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

uint64_t FromLittleEndian(std::string_view bytes) {
  uint64_t v = 0;
  // Goes from the last byte, the highest, to the first: 2C 01 gives 1, then 1 * 256 + 44 = 300.
  for (size_t i = bytes.size(); i > 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[i - 1]);
  return v;
}

bool ParseData(std::string_view s, uint32_t type, std::string& data) {
  data.clear();
  if (ConsumePrefix(s, "sz:")) return Unescape(s, data);
  if (ConsumePrefix(s, "dword:")) {
    uint32_t v;
    // The dword and qword forms fix the size of the data, so they are taken only with their own
    // type; sz and hex are taken with any.
    if (type != kDword || !ParseNumber(s, v)) return false;
    data = LittleEndian(v, 4);
    return true;
  }
  if (ConsumePrefix(s, "qword:")) {
    uint64_t v;
    if (type != kQword || !ParseNumber(s, v)) return false;
    data = LittleEndian(v, 8);
    return true;
  }
  if (ConsumePrefix(s, "hex:")) {
    if (s.size() % 2 != 0) return false;
    for (size_t i = 0; i < s.size(); i += 2) {
      const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) return false;
      data += static_cast<char>(hi * 16 + lo);
    }
    return true;
  }
  return false;
}

// value "<name>" <type> <data>; false when the line does not parse.
bool ParseValueLine(std::string_view s, Key& key) {
  if (!ConsumePrefix(s, "\"")) return false;
  const size_t quote = s.find('"');
  if (quote == std::string_view::npos) return false;
  std::string name;
  if (!Unescape(s.substr(0, quote), name)) return false;
  s.remove_prefix(quote + 1);
  if (!ConsumePrefix(s, " ")) return false;
  const size_t blank = s.find(' ');
  if (blank == std::string_view::npos) return false;
  uint32_t type;
  if (!ParseNumber(s.substr(0, blank), type)) return false;
  std::string data;
  if (!ParseData(s.substr(blank + 1), type, data)) return false;
  // The key changes only once the whole line has parsed. A second line for the same name replaces
  // the data and keeps the first one's place.
  key.SetValue(name, type, std::move(data));
  return true;
}

// The keys of the last key line read, by their parts as written: the keys of a store come sorted,
// so the next line mostly shares its start and only the rest is looked up.
struct KeyChain {
  struct Link {
    std::string_view part;  // escaped, in the store's text
    // Stays valid while keys are added, because each Key is allocated on its own.
    Key* key;
  };
  std::vector<Link> links;
  std::vector<std::string_view> parts;  // scratch
  std::vector<std::string> names;       // scratch
};

// key <name>\<name>...; null when the line is bad, so that its values are skipped too.
Key* ParseKeyLine(std::string_view s, Key& root, KeyChain& chain) {
  std::vector<std::string_view>& parts = chain.parts;
  parts.clear();
  while (!s.empty()) {
    const size_t sep = s.find('\\');
    if (sep != 0) parts.push_back(s.substr(0, sep));
    if (sep == std::string_view::npos) break;
    s.remove_prefix(sep + 1);
  }
  // A bad line returns before the links are touched, so they still describe the last good key and
  // the next line can build on them.
  if (parts.size() > kMaxKeyDepth) return nullptr;
  size_t same = 0;
  while (same < parts.size() && same < chain.links.size() && chain.links[same].part == parts[same]) ++same;
  // The new parts are checked before any key is made.
  chain.names.resize(parts.size() - same);
  for (size_t k = same; k < parts.size(); ++k) {
    std::string& name = chain.names[k - same];
    if (!Unescape(parts[k], name) || name.size() > kMaxKeyNameLength) return nullptr;
  }
  // After a\b\c, the line a\b\d keeps two links and looks up only d. Parts are compared as
  // written, so a difference in case costs a lookup but still ends at the same key.
  chain.links.resize(same);
  Key* key = same ? chain.links[same - 1].key : &root;
  for (size_t k = same; k < parts.size(); ++k) {
    key = &key->Child(chain.names[k - same]);
    chain.links.push_back({parts[k], key});
  }
  return key;
}

// `path` is the key's escaped path; it grows and shrinks back as the walk goes down and up.
void SerializeKey(const Key& key, std::string& path, std::string& out) {
  // A key with subkeys but no values is implied by its subkeys' lines.
  if (!key.values.empty() || !key.unread.empty() || key.subkeys.empty()) {
    out += path.empty() ? "key" : "key " + path;
    out += '\n';
  }
  for (const Value& value : key.values) {
    out += "value \"" + Escape(value.name) + "\" " + std::to_string(value.type) + " ";
    // Data of another size than its type calls for, such as a REG_DWORD of 3 bytes, goes out as
    // hex below and so keeps its exact bytes.
    if (value.type == kDword && value.data.size() == 4) {
      out += "dword:" + std::to_string(FromLittleEndian(value.data));
    } else if (value.type == kQword && value.data.size() == 8) {
      out += "qword:" + std::to_string(FromLittleEndian(value.data));
    } else if (value.type == kSz || value.type == kExpandSz || value.type == kMultiSz) {
      out += "sz:" + Escape(value.data);
    } else {
      out += "hex:";
      for (const char c : value.data) {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
      }
    }
    out += '\n';
  }
  // These have to follow the values: a bad key line among them makes the reader set aside every
  // value line up to the next good key line.
  for (const std::string& line : key.unread) {
    out += line;
    out += '\n';
  }
  const size_t length = path.size();
  for (const auto& [name, child] : key.subkeys) {
    if (length) path += '\\';
    path += Escape(name);
    SerializeKey(*child, path, out);
    path.resize(length);
  }
}

}  // namespace

Key* Key::Find(std::string_view child) const {
  const auto it = subkeys.find(child);
  return it == subkeys.end() ? nullptr : it->second.get();
}

// Makes the key when it is missing; an existing one keeps the spelling it was first given.
Key& Key::Child(std::string_view child) {
  auto it = subkeys.find(child);
  if (it == subkeys.end()) it = subkeys.emplace(std::string(child), std::make_unique<Key>()).first;
  return *it->second;
}

// The result points into the key's own list, which SetValue and DeleteValue change, so don't hold
// it across them.
Value* Key::FindValue(std::string_view valueName) {
  for (Value& value : values) {
    if (EqualsNoCase(value.name, valueName)) return &value;
  }
  return nullptr;
}

void Key::SetValue(std::string_view valueName, uint32_t type, std::string data) {
  if (Value* value = FindValue(valueName)) {
    value->type = type;
    value->data = std::move(data);
  } else {
    values.push_back(Value{std::string(valueName), type, std::move(data)});
  }
}

bool Key::DeleteValue(std::string_view valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (EqualsNoCase(it->name, valueName)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const size_t sep = path.find('\\');
    if (sep != 0) parts.emplace_back(path.substr(0, sep));
    if (sep == std::string_view::npos) break;
    path.remove_prefix(sep + 1);
  }
  return parts;
}

bool WithinLimits(const std::vector<std::string>& path) {
  if (path.size() > kMaxKeyDepth) return false;
  for (const std::string& part : path) {
    if (part.size() > kMaxKeyNameLength) return false;
  }
  return true;
}

Key* Store::Find(const std::vector<std::string>& path) {
  Key* key = &root;
  for (const std::string& part : path) {
    key = key->Find(part);
    if (!key) return nullptr;
  }
  return key;
}

Store ParseStore(std::string_view text) {
  Store store;
  Key* current = &store.root;
  Key* keeper = &store.root;  // the last key read: lines not understood stay with it
  bool first = true;
  KeyChain chain;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A first line other than the magic is recorded and then read like any other line, so a store
    // of another format still yields what can be understood.
    if (std::exchange(first, false)) {
      store.firstLine = line;
      store.ownFormat = line == kStoreMagic;
      if (store.ownFormat) continue;
    }
    bool understood = true;
    if (line.empty()) {
      continue;
    } else if (line == "key") {
      current = keeper = &store.root;
    } else if (ConsumePrefix(line, "key ")) {
      current = ParseKeyLine(line, store.root, chain);
      // With current null, the value lines that follow are not understood either and join the bad
      // key line under keeper, in their order, instead of landing in the wrong key.
      understood = current != nullptr;
      if (current) keeper = current;
    } else if (ConsumePrefix(line, "value ")) {
      understood = current && ParseValueLine(line, *current);
    } else if (ConsumePrefix(line, "generation ")) {
      uint64_t generation;
      understood = ParseNumber(line, generation);
      if (understood) store.generation = generation;
    } else {
      understood = false;
    }
    // Takes raw, since line has lost its prefix and any carriage return by now.
    if (!understood) keeper->unread.emplace_back(raw);
  }
  return store;
}

// Writes the magic of our format whatever firstLine holds, so ownFormat must be checked before a
// store that was read is written back.
std::string SerializeStore(const Store& store) {
  std::string out = std::string(kStoreMagic) + "\ngeneration " + std::to_string(store.generation) + "\n";
  std::string path;
  SerializeKey(store.root, path, out);
  return out;
}

uint64_t ParseGeneration(std::string_view head) {
  std::string_view rest = head;
  if (!ConsumePrefix(rest, kStoreMagic) || !ConsumePrefix(rest, "\ngeneration ")) return 0;
  const size_t end = rest.find('\n');
  // Without the line's end the number may be cut short, 123 read as 12, so it is not used. The 0
  // returned for this cannot be told from a stored generation of 0.
  if (end == std::string_view::npos) return 0;
  uint64_t generation;
  return ParseNumber(rest.substr(0, end), generation) ? generation : 0;
}

}  // namespace platform::registry
