// The tag save format: keys, value texts, length lines, reading back through a key-value store.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/framework/TagTestDriver.h"
#include "tests/framework/ValuesRatParts.h"

namespace {

using namespace tagtest;

// A key-value store standing in for an INI section, with an error it can be told to answer.
struct Store {
  std::vector<std::pair<std::string, std::string>> written;
  std::map<std::string, std::string> values;
  std::vector<int32_t> readSizes;
  int32_t failWith = 0;
  size_t failAfter = 0;

  static int32_t Write(void* context, const char* key, const char* value, intptr_t parameter) {
    auto* store = static_cast<Store*>(context);
    EXPECT_EQ(parameter, 77);
    if (store->failWith && store->written.size() == store->failAfter) return store->failWith;
    store->written.emplace_back(key, value);
    return 0;
  }

  static int32_t Read(void* context, const char* key, const char* defaultText, char* buffer, int32_t size,
                      intptr_t) {
    auto* store = static_cast<Store*>(context);
    if (store->failWith) return store->failWith;
    store->readSizes.push_back(size);
    const auto it = store->values.find(key);
    const std::string text = it == store->values.end() ? defaultText : it->second;
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
  }
};

using Lines = std::vector<std::pair<std::string, std::string>>;

class TagSaveFormat : public testing::Test {
 protected:
  Lines Save(SDKTagBaseC& tag) {
    Store store;
    tag.AllElements().SaveAll(&Store::Write, &store, 77);
    return store.written;
  }
  void Restore(SDKTagBaseC& tag, std::map<std::string, std::string> values) {
    Store store;
    store.values = std::move(values);
    tag.AllElements().RestoreAll(&Store::Read, &store, 77);
  }

  TagTestDriverC m_Driver;
};

TEST_F(TagSaveFormat, OneKeyPerWindow) {
  m_Driver.m_Window.m_Choices = LongChoices::List({-1, 1}, 1);
  TestLongTagC tag(&m_Driver, "Brightness", 105, LongChoices::Range(0, 255, 1, 128), {"Window"});
  m_Driver.InitTags();
  EXPECT_EQ(Save(tag), (Lines{{"Brightness(-1)", "128"}, {"Brightness(1)", "128"}}));

  Restore(tag, {{"Brightness(1)", "60"}});
  EXPECT_EQ(tag.At(1).GetLongAt(), 60);
  EXPECT_EQ(tag.At(-1).GetLongAt(), 128);
}

TEST_F(TagSaveFormat, KeysCarryEveryDimension) {
  m_Driver.m_SubWindow.m_Choices = LongChoices::List({0, 1}, 0);
  TestRatTagC tag(&m_Driver, "XPositionInch", 0, {"Window", "SubWindow"});
  m_Driver.InitTags();
  const Lines lines = Save(tag);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"XPositionInch(-1)(0)", "0"}));
  EXPECT_EQ(lines[5].first, "XPositionInch(1)(1)");
}

TEST_F(TagSaveFormat, SeveralValuesHaveALengthLine) {
  TestLongTagC table(&m_Driver, "Curve", 120, LongChoices::Any(0));
  TestLongTagC single(&m_Driver, "Level", 121, LongChoices::Any(5));
  m_Driver.InitTags();
  table.SetValueCount(3);
  table.SetLong(1, 128);
  table.SetLong(2, 255);
  EXPECT_EQ(Save(table), (Lines{{"Curve.Length", "3"}, {"Curve", "0 128 255"}}));
  EXPECT_EQ(Save(single), (Lines{{"Level", "5"}}));

  Restore(table, {{"Curve", "1 2 3 4"}});  // no length line: the count stays
  EXPECT_EQ(table.GetValueCount(), 3);
  EXPECT_EQ(table.GetLong(2), 3);
  Restore(table, {{"Curve.Length", "2"}, {"Curve", "7 8 9"}});
  EXPECT_EQ(table.GetValueCount(), 2);
  EXPECT_EQ(table.GetLong(1), 8);
  Restore(table, {{"Curve.Length", "4"}, {"Curve", "1"}});
  EXPECT_EQ(table.GetValueCount(), 4);
  EXPECT_EQ(table.GetLong(0), 1);
  EXPECT_EQ(table.GetLong(1), 8);
  Restore(table, {{"Curve", ""}});  // an empty value changes nothing
  EXPECT_EQ(table.GetLong(0), 1);
}

TEST_F(TagSaveFormat, RationalTexts) {
  TestRatTagC tag(&m_Driver, "XResolution", 282);
  m_Driver.InitTags();
  tag.SetValueCount(2);
  tag.SetRat(0, SDKRatC::Raw(3, 2));
  tag.SetRat(1, SDKRatC::Raw(2, 1));
  EXPECT_EQ(Save(tag), (Lines{{"XResolution.Length", "2"}, {"XResolution", "3/2 2"}}));
  Restore(tag, {{"XResolution", "5/10 -7"}});
  ExpectParts(tag.GetRat(0), {1, 2});
  ExpectParts(tag.GetRat(1), {-7, 1});
}

TEST_F(TagSaveFormat, TextsAreWholeAndNotValidated) {
  TestAsciiTagC text(&m_Driver, "Note", 104);
  TestLongTagC mode(&m_Driver, "Mode", 101, LongChoices::List({1, 2, 4}, 2));
  m_Driver.InitTags();
  Restore(text, {{"Note", "two words"}, {"Note.Length", "0"}});
  EXPECT_STREQ(text.GetAscii(), "two words");
  EXPECT_EQ(Save(text), (Lines{{"Note", "two words"}}));
  Restore(mode, {{"Mode", "3"}});
  EXPECT_EQ(mode.GetLong(0), 3);
}

// The storage is read and written past an override of the class above it.
class GuardedTagC : public TestLongTagC {
 public:
  using TestLongTagC::TestLongTagC;
  int32_t GetLong(int32_t) const override { return -1; }
  void SetLong(int32_t, int32_t) override { throw static_cast<int>(ERR_BAD_ARGUMENT); }
};

TEST_F(TagSaveFormat, UsesTheStoredValuesItself) {
  GuardedTagC tag(&m_Driver, "Guarded", 122, LongChoices::Any(0));
  m_Driver.NumberTags();
  tag.InitValues();
  Restore(tag, {{"Guarded", "42"}});
  EXPECT_EQ(Save(tag), (Lines{{"Guarded", "42"}}));
}

TEST_F(TagSaveFormat, ALongValueIsReadWhole) {
  TestLongTagC table(&m_Driver, "Curve", 120, LongChoices::Any(0));
  m_Driver.InitTags();
  table.SetValueCount(30);
  std::string text;
  for (int i = 0; i < 30; ++i) text += (i ? " " : "") + std::to_string(1000 + i);
  ASSERT_GT(text.size(), 63u);
  Store store;
  store.values = {{"Curve", text}};
  table.AllElements().RestoreAll(&Store::Read, &store, 0);
  EXPECT_EQ(store.readSizes, (std::vector<int32_t>{64, 64, 128, 256}));  // length line, then the value
  EXPECT_EQ(table.GetLong(29), 1029);
}

TEST_F(TagSaveFormat, CallbackErrorsEndTheWalk) {
  m_Driver.m_Window.m_Choices = LongChoices::List({-1, 1}, 1);
  TestLongTagC tag(&m_Driver, "Brightness", 105, LongChoices::Any(9), {"Window"});
  m_Driver.InitTags();
  m_Driver.m_Window.SetLong(0, 1);
  Store store;
  store.failWith = ERR_WRITE_FAILED;
  store.failAfter = 1;
  EXPECT_EQ(m470test::ThrownCode([&] { tag.AllElements().SaveAll(&Store::Write, &store, 77); }), ERR_WRITE_FAILED);
  EXPECT_EQ(store.written, (Lines{{"Brightness(-1)", "9"}}));
  EXPECT_EQ(m_Driver.m_Window.GetLong(0), 1);

  store.failWith = ZIZ_ERR_OPEN;
  EXPECT_EQ(m470test::ThrownCode([&] { tag.AllElements().RestoreAll(&Store::Read, &store, 0); }), ZIZ_ERR_OPEN);
  EXPECT_EQ(m_Driver.m_Window.GetLong(0), 1);
}

TEST_F(TagSaveFormat, AnImpossibleLengthIsRefused) {
  TestLongTagC table(&m_Driver, "Curve", 120, LongChoices::Any(0));
  m_Driver.InitTags();
  EXPECT_EQ(m470test::ThrownCode([&] { Restore(table, {{"Curve.Length", "-3"}, {"Curve", "1"}}); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m470test::ThrownCode([&] { Restore(table, {{"Curve.Length", "99999999"}}); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(table.GetValueCount(), 1);
}

}  // namespace
