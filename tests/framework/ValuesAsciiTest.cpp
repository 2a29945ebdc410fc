/*
 * Pins down how SDKAsciiC owns its text and how SDKAsciiChoiceItemC carries such a text beside two
 * numbers. A table of named cases feeds one parameterised test: each case builds a value in a
 * lambda, and the test checks its null flag and its text, read both through Get() and through the
 * const char* conversion. The later tests look at buffer addresses, which show whether a copy or a
 * move took place. Null and empty texts read alike and compare equal, so IsNull() is what tells
 * them apart.
 */
#include "framework/values/SDKAsciiC.h"
#include "framework/values/SDKAsciiChoiceItemC.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <utility>

namespace {

struct OwnershipCase {
  const char* name;
  // Held as a function so that construction and assignment run inside the test body, not while the
  // table is being put together.
  std::function<SDKAsciiC()> make;
  bool null;
  // A null value is listed with "" because Get() hands back an empty string for it; EXPECT_STREQ
  // would treat a null pointer and "" as different.
  const char* text;
};

std::ostream& operator<<(std::ostream& os, const OwnershipCase& c) { return os << c.name; }

class AsciiOwnership : public testing::TestWithParam<OwnershipCase> {};

TEST_P(AsciiOwnership, Text) {
  const auto& c = GetParam();
  const SDKAsciiC a = c.make();
  EXPECT_EQ(a.IsNull(), c.null);
  EXPECT_STREQ(a.Get(), c.text);
  EXPECT_STREQ(static_cast<const char*>(a), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, AsciiOwnership, testing::Values(
    OwnershipCase{"default is null", [] { return SDKAsciiC(); }, true, ""},
    OwnershipCase{"null text stays null", [] { return SDKAsciiC(nullptr); }, true, ""},
    OwnershipCase{"empty text is not null", [] { return SDKAsciiC(""); }, false, ""},
    OwnershipCase{"copy of a text", [] { return SDKAsciiC("Letter"); }, false, "Letter"},
    OwnershipCase{"copy of null stays null",
                  [] {
                    const SDKAsciiC null;
                    return SDKAsciiC(null);
                  },
                  true, ""},
    OwnershipCase{"null text clears",
                  [] {
                    SDKAsciiC a("A4");
                    a = static_cast<const char*>(nullptr);
                    return a;
                  },
                  true, ""},
    OwnershipCase{"assigning its own text keeps it",
                  [] {
                    SDKAsciiC a("Automatic");
                    // The right side points into a's own buffer, so the text must be read before
                    // that buffer is released.
                    a = a.Get();
                    return a;
                  },
                  false, "Automatic"},
    OwnershipCase{"assigning a part of its own text",
                  [] {
                    SDKAsciiC a("Automatic");
                    // Skips the four characters of "Auto". The source now starts inside the buffer
                    // being replaced, so a check for equal pointers alone would not catch this
                    // case.
                    a = a.Get() + 4;
                    return a;
                  },
                  false, "matic"},
    OwnershipCase{"self copy assignment",
                  [] {
                    SDKAsciiC a("Legal");
                    // The reference keeps compilers from warning about a plain a = a.
                    const SDKAsciiC& same = a;
                    a = same;
                    return a;
                  },
                  false, "Legal"},
    OwnershipCase{"copy assignment replaces",
                  [] {
                    SDKAsciiC a("Legal");
                    const SDKAsciiC b("A5");
                    a = b;
                    return a;
                  },
                  false, "A5"},
    OwnershipCase{"copy assignment of null clears",
                  [] {
                    SDKAsciiC a("Legal");
                    a = SDKAsciiC();
                    return a;
                  },
                  true, ""}));

TEST(Ascii, CopiesAreDeep) {
  char source[] = "Letter";
  SDKAsciiC a(source);
  // Changing the caller's array shows that the constructor took its own copy.
  source[0] = 'X';
  EXPECT_STREQ(a.Get(), "Letter");

  SDKAsciiC b(a);
  SDKAsciiC c;
  c = a;
  EXPECT_NE(b.Get(), a.Get());
  EXPECT_NE(c.Get(), a.Get());
  // Replacing the text in a must not reach b or c, which hold buffers of their own.
  a = "A4";
  EXPECT_STREQ(b.Get(), "Letter");
  EXPECT_STREQ(c.Get(), "Letter");
}

TEST(Ascii, MoveHandsTheTextOverAndLeavesNull) {
  SDKAsciiC a("Letter");
  // The address is kept because equal text could also come from a copy; the same pointer in b and
  // then in c proves the buffer itself moved.
  const char* text = a.Get();
  SDKAsciiC b(std::move(a));
  EXPECT_EQ(b.Get(), text);
  EXPECT_TRUE(a.IsNull());  // NOLINT(bugprone-use-after-move): a moved-from text is null

  SDKAsciiC c("A4");
  c = std::move(b);
  EXPECT_EQ(c.Get(), text);
  EXPECT_TRUE(b.IsNull());  // NOLINT(bugprone-use-after-move)
}

TEST(Ascii, ComparesBytesWithNullAsEmpty) {
  EXPECT_TRUE(SDKAsciiC() == SDKAsciiC(""));
  EXPECT_TRUE(SDKAsciiC() == "");
  EXPECT_TRUE(SDKAsciiC("") == static_cast<const char*>(nullptr));
  EXPECT_TRUE(SDKAsciiC("Auto") == "Auto");
  EXPECT_TRUE("Auto" == SDKAsciiC("Auto"));
  EXPECT_FALSE(SDKAsciiC("Auto") == "auto");
  // "Auto" is a prefix of "Automatic", so the comparison has to run up to the terminator.
  EXPECT_TRUE(SDKAsciiC("Auto") != SDKAsciiC("Automatic"));
}

TEST(AsciiChoiceItem, ConstructorsAndDeepCopies) {
  const SDKAsciiChoiceItemC none;
  EXPECT_TRUE(none.m_Text.IsNull());
  EXPECT_EQ(none.m_Value1, 0);
  EXPECT_EQ(none.m_Value2, 0);

  const SDKAsciiChoiceItemC named("Letter");
  EXPECT_STREQ(named.m_Text, "Letter");
  EXPECT_EQ(named.m_Value1, 0);
  EXPECT_EQ(named.m_Value2, 0);

  const SDKAsciiChoiceItemC page("A4", 0x00FE0834, 0x00FE0BA0);
  SDKAsciiChoiceItemC copy(page);
  EXPECT_NE(copy.m_Text.Get(), page.m_Text.Get());
  EXPECT_STREQ(copy.m_Text, "A4");
  EXPECT_EQ(copy.m_Value1, 0x00FE0834);
  EXPECT_EQ(copy.m_Value2, 0x00FE0BA0);

  // Starts with other contents so that the assignment has to replace the text and both numbers.
  SDKAsciiChoiceItemC assigned("Legal", 1, 2);
  assigned = page;
  EXPECT_NE(assigned.m_Text.Get(), page.m_Text.Get());
  EXPECT_STREQ(assigned.m_Text, "A4");
  EXPECT_EQ(assigned.m_Value1, 0x00FE0834);
  EXPECT_EQ(assigned.m_Value2, 0x00FE0BA0);
}

}  // namespace
