#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

using namespace platform::registry;
using namespace std::string_literals;

namespace {

const std::string kGolden =
    "M470 registry 1\n"
    "generation 7\n"
    "key\n"
    "value \"\" 1 sz:root%00\n"
    "key Empty\n"
    "key Software\\a%5Cb\\Values\n"
    "value \"Width\" 4 dword:16646654\n"
    "value \"Time\" 11 qword:18446744073709551615\n"
    "value \"Text\" 1 sz:say %22hi%22 100%25%5C%0A%00\n"
    "value \"Quoted %22name%22\" 7 sz:a%00b%00%00\n"
    "value \"Custom\" 3 hex:00FF\n"
    "value \"Short\" 4 hex:0102\n"
    "key Software\\Zeta\n";

Store Sample() {
  Store store;
  store.generation = 7;
  store.root.SetValue("", 1, "root\0"s);
  store.root.Child("Software").Child("Zeta");
  Key& v = store.root.Child("Software").Child("a\\b").Child("Values");
  v.SetValue("Width", 4, "\xFE\x01\xFE\x00"s);
  v.SetValue("Time", 11, std::string(8, '\xFF'));
  v.SetValue("Text", 1, "say \"hi\" 100%\\\n\0"s);
  v.SetValue("Quoted \"name\"", 7, "a\0b\0\0"s);
  v.SetValue("Custom", 3, "\x00\xFF"s);
  v.SetValue("Short", 4, "\x01\x02"s);
  store.root.Child("Empty");
  return store;
}

}  // namespace

TEST(RegistryStore, WritesTheDocumentedFormat) {
  EXPECT_EQ(SerializeStore(Sample()), kGolden);
  EXPECT_EQ(SerializeStore(ParseStore(kGolden)), kGolden);
  EXPECT_EQ(ParseGeneration(kGolden), 7u);
}

TEST(RegistryStore, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  Store store = ParseStore("key Soft\\Key\nvalue \"Val\" 4 dword:1\nkey SOFT\\key\nvalue \"VAL\" 4 dword:2\n");
  ASSERT_NE(store.Find({"soft", "KEY"}), nullptr);
  EXPECT_EQ(SerializeStore(store), "M470 registry 1\ngeneration 0\nkey Soft\\Key\nvalue \"Val\" 4 dword:2\n");
}

// A rewrite must not lose what a newer writer or a damaged disk put there: every line the parser
// does not understand stays with the last key read before it, as it was.
TEST(RegistryStore, LinesNotUnderstoodAreKeptAsTheyWere) {
  const std::string deep = "key " + [] {
    std::string path;
    for (size_t i = 0; i <= kMaxKeyDepth; ++i) path += "k\\";
    return path;
  }();
  const std::string notUnderstood =
      "value \"a\" 4 dword:4294967296\n"     // too large
      "value \"b\" 4 qword:1\n"              // wrong encoding for the type
      "value \"c\" 3 hex:0\n"                // odd digits
      "value \"d\" 1 sz:%4\n"                // cut escape
      "value \"e 1 sz:x\n"                   // unclosed name
      "value \"f\" x sz:x\n"                 // no type
      "value \"g\" 1 text:x\n"               // unknown encoding
      "key Bad%G0\n"
      "value \"lost\" 4 dword:1\n"           // belongs to the bad key
      "key " + std::string(kMaxKeyNameLength + 1, 'n') + "\n" + deep + "\n"
      "acl Ok S-1-5-32\r\n";                 // a record of a later writer
  Store store = ParseStore(
      "M470 registry 1\n"
      "generation x\n"
      "key Ok\n" + notUnderstood +
      "key Ok\r\n"
      "value \"h\" 4 dword:8\r\n"
      "value \"i\" 1 sz:cut");
  EXPECT_TRUE(store.ownFormat);
  ASSERT_NE(store.Find({"Ok"}), nullptr);
  EXPECT_EQ(store.Find({"Ok"})->values.size(), 2u);
  EXPECT_EQ(store.root.subkeys.size(), 1u);
  const std::string written = SerializeStore(store);
  EXPECT_EQ(written, "M470 registry 1\ngeneration 0\nkey\ngeneration x\nkey Ok\nvalue \"h\" 4 dword:8\n"
                     "value \"i\" 1 sz:cut\n" + notUnderstood);
  EXPECT_EQ(SerializeStore(ParseStore(written)), written);
}

// Key lines are read one after another, each below the keys its parts name, whatever the line
// before it named: deeper, shallower, another branch, another spelling, or a line that was bad.
TEST(RegistryStore, EachKeyLineFindsItsOwnKeys) {
  Store store = ParseStore(
      "key A\\B\\C\nvalue \"v\" 4 dword:1\n"
      "key A\\D\nvalue \"v\" 4 dword:2\n"
      "key A\\B\\E\nvalue \"v\" 4 dword:3\n"
      "key A\\B%G\nvalue \"lost\" 4 dword:9\n"
      "key a\\b\\c\\F\nvalue \"v\" 4 dword:4\n"
      "key A\\b\nvalue \"v\" 4 dword:5\n"
      "key X\nvalue \"v\" 4 dword:6\n"
      "key A\\\\B\\\\\\C\nvalue \"w\" 4 dword:7\n");
  const struct {
    std::vector<std::string> path;
    size_t values;
  } expected[] = {
      {{"A", "B", "C"}, 2}, {{"A", "D"}, 1}, {{"A", "B", "E"}, 1}, {{"A", "B", "C", "F"}, 1}, {{"A", "B"}, 1}, {{"X"}, 1},
  };
  for (const auto& e : expected) {
    const Key* key = store.Find(e.path);
    ASSERT_NE(key, nullptr) << e.path.back();
    EXPECT_EQ(key->values.size(), e.values) << e.path.back();
  }
  EXPECT_EQ(store.Find({"A"})->subkeys.size(), 2u);
  EXPECT_EQ(store.Find({"A", "B"})->subkeys.size(), 2u);
  EXPECT_EQ(store.root.subkeys.size(), 2u);
}

TEST(RegistryStore, AStoreOfAnotherFormatIsMarked) {
  struct Case {
    const char* what;
    std::string text;
    bool ownFormat;
  };
  const Case cases[] = {
      {"ours", "M470 registry 1\ngeneration 2\nkey A\nvalue \"v\" 4 dword:1\n", true},
      {"ours with CR LF", "M470 registry 1\r\nkey A\r\nvalue \"v\" 4 dword:1\r\n", true},
      {"empty", "", true},
      {"newer", "M470 registry 2\ngeneration 2\nkey A\nvalue \"v\" 4 dword:1\n", false},
      {"no first line", "key A\nvalue \"v\" 4 dword:1\n", false},
      {"a blank first line", "\nM470 registry 1\nkey A\nvalue \"v\" 4 dword:1\n", false},
  };
  for (const Case& c : cases) {
    Store store = ParseStore(c.text);
    EXPECT_EQ(store.ownFormat, c.ownFormat) << c.what;
    // Read as far as it goes either way.
    if (!c.text.empty()) {
      ASSERT_NE(store.Find({"A"}), nullptr) << c.what;
      EXPECT_NE(store.Find({"A"})->FindValue("v"), nullptr) << c.what;
    }
  }
}
