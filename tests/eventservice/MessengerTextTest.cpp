// The messenger's texts: the language lookup that ends at English, the user's language from the
// locale, and the title that a product name from the shared block cannot break.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "eventservice/Messenger.h"
#include "platform/text/Localized.h"
#include "platform/ui/Resources.h"

namespace {

namespace ui = platform::ui;

struct LookupCase {
  platform::WORD language;
  const char* expected;  // nullptr: no text
};

TEST(MessengerText, AStringIsLookedUpExactlyThenByPrimaryLanguageThenInEnglish) {
  const ui::HINSTANCE module = ui::RegisterModule("MessengerTextTest");
  ui::AddString(module, 7, "english", platform::text::kEnglishUs);
  ui::AddString(module, 7, "deutsch", 1031);
  // 2055 and 1031 share the primary language 7 in their low ten bits (2055 & 1023 = 7), so this
  // text must win only for an exact 2055.
  ui::AddString(module, 7, "schweiz", 2055);
  ui::AddString(module, 8, "", platform::text::kEnglishUs);
  ui::AddString(module, 9, std::string(1022, 'x'), platform::text::kEnglishUs);
  // 3079 has no text of its own; its low ten bits are also 7, and 1031's text is expected, not
  // 2055's. 1041 has primary language 17, for which nothing is registered, so it ends at English.
  const LookupCase cases[] = {
      {1033, "english"}, {2057, "english"}, {1041, "english"}, {1031, "deutsch"},
      {2055, "schweiz"}, {3079, "deutsch"}, {0, "english"},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(platform::text::LoadLocalizedString(module, 7, c.language), c.expected) << c.language;
  }
  EXPECT_EQ(platform::text::LoadLocalizedString(module, 8, 1033), std::nullopt) << "an empty text is no text";
  EXPECT_EQ(platform::text::LoadLocalizedString(module, 9, 1033), std::nullopt) << "a text too long for 1024 bytes";
  // Id 10 was never added, unlike id 8, which is stored but empty.
  EXPECT_EQ(platform::text::LoadLocalizedString(module, 10, 1033), std::nullopt);
}

struct LocaleCase {
  const char* lang;  // nullptr: unset
  platform::WORD language;
};

TEST(MessengerText, TheUserLanguageComesFromTheLocale) {
  const char* old = std::getenv("LANG");
  // Copied before the first setenv, which may invalidate the pointer from getenv; afterwards `old`
  // only tells whether LANG was set.
  const std::string previous = old ? old : "";
  // Both take precedence over LANG and would hide the values set below.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  // de_LU expects the general German 1031, not a Luxembourg id.
  const LocaleCase cases[] = {
      {"en_GB.UTF-8", 2057}, {"en_US.UTF-8", 1033}, {"de_DE.UTF-8@euro", 1031}, {"de_LU", 1031},
      {"ja_JP", 1041},       {"C", 1033},           {nullptr, 1033},
  };
  for (const LocaleCase& c : cases) {
    if (c.lang) {
      setenv("LANG", c.lang, 1);
    } else {
      unsetenv("LANG");
    }
    // Streaming a null char pointer is not allowed, hence the substitute text.
    EXPECT_EQ(platform::text::UserDefaultUiLanguage(), c.language) << (c.lang ? c.lang : "(unset)");
  }
  if (old) {
    setenv("LANG", previous.c_str(), 1);
  } else {
    unsetenv("LANG");
  }
}

struct FormatCase {
  const char* format;
  const char* name;
  const char* expected;
};

TEST(MessengerText, TheTitleKeepsTheEnglishSpecifiersAndAShortName) {
  const std::string longName(60, 'N');
  const std::string bounded = std::string(35, 'N') + " Attention!";
  // A format whose specifiers differ from the English ones gives way to the English text: a second
  // %s or a %d would misread the arguments, and %n would write to memory. Specifiers inside the
  // name are plain text. The 60-character name is cut to 35.
  const FormatCase cases[] = {
      {"%s Attention!", "M-470", "M-470 Attention!"},
      {"Achtung %s!", "M-470", "Achtung M-470!"},
      {"%s %s Attention!", "M-470", "M-470 Attention!"},
      {"%d Attention!", "M-470", "M-470 Attention!"},
      {"%n%s", "M-470", "M-470 Attention!"},
      {"%s Attention!%", "M-470", "M-470 Attention!"},
      {"%s Attention!", "%s%n%d", "%s%n%d Attention!"},
      {"%s Attention!", longName.c_str(), bounded.c_str()},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(svc::FormatWithName(c.format, "%s Attention!", c.name), c.expected) << c.format;
  }
  // With no specifier in either format the name goes unused, and %% still prints as one percent
  // sign.
  EXPECT_EQ(svc::FormatWithName("100%% sure", "100%% sure", ""), "100% sure");
}

}  // namespace
