#include "host/isisscan/Settings.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/TagListing.h"

namespace isisscan {

namespace {

constexpr uint16_t kPageSize = 1294;
constexpr uint16_t kWindow = 1690;
// Tag types (TIFF type codes) as ZIZ_TAG_GET_TYPE answers them.
constexpr int16_t kText = 2, kRational = 5;

// The page-size choice whose label begins with the word given; the text unchanged otherwise.
std::string PageSizeText(isis::IsisHost& host, const std::string& text) {
  int16_t count = 0;
  if (host.Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(kPageSize), reinterpret_cast<intptr_t>(&count)) < 0) return text;
  const bool maximum = strcasecmp(text.c_str(), "max") == 0;
  for (int k = 0; k < count; ++k) {
    char label[256] = "";
    int16_t length = 0;
    const intptr_t argument = IsisTagArgument(kPageSize, static_cast<uint16_t>(k));
    if (host.Send(ZIZ_CHOICE_GET_ASCII_LEN, argument, reinterpret_cast<intptr_t>(&length)) < 0 || length <= 0 ||
        length > static_cast<int16_t>(sizeof label)) {
      continue;
    }
    if (host.Send(ZIZ_CHOICE_GET_ASCII, argument, reinterpret_cast<intptr_t>(label)) < 0) continue;
    label[sizeof label - 1] = '\0';
    const std::string choice = label;
    if (maximum ? choice.find("Maximum") != std::string::npos
                : strncasecmp(choice.c_str(), text.c_str(), text.size()) == 0 &&
                      choice.compare(text.size(), 3, " - ") == 0) {
      return choice;
    }
  }
  return text;
}

// The whole numbers of a text ("60", "1 2 3"); nothing when it holds anything else.
std::optional<std::vector<int64_t>> WholeNumbers(const std::string& text) {
  std::vector<int64_t> numbers;
  const char* p = text.c_str();
  const char* const end = p + text.size();
  for (;;) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) break;
    if (*p == '+') ++p;
    int64_t n = 0;
    const auto [next, ec] = std::from_chars(p, end, n);
    if (ec != std::errc() || (next < end && *next != ' ' && *next != '\t')) return std::nullopt;
    numbers.push_back(n);
    p = next;
  }
  if (numbers.empty()) return std::nullopt;
  return numbers;
}

// "300", "300/1" or "72.5" as numerator and denominator.
std::optional<std::pair<int64_t, int64_t>> RationalNumber(const std::string& text) {
  const char* const end = text.c_str() + text.size();
  int64_t whole = 0;
  const auto [p, ec] = std::from_chars(text.c_str(), end, whole);
  if (ec != std::errc() || p == text.c_str()) return std::nullopt;
  if (p == end) return std::pair{whole, int64_t{1}};
  int64_t second = 0;
  const auto [q, ec2] = std::from_chars(p + 1, end, second);
  if (ec2 != std::errc() || q != end || q == p + 1) return std::nullopt;
  if (*p == '/') return second > 0 ? std::optional(std::pair{whole, second}) : std::nullopt;
  if (*p != '.' || q - (p + 1) > 9 || second < 0) return std::nullopt;
  int64_t scale = 1;
  for (const char* d = p + 1; d < q; ++d) scale *= 10;
  return std::pair{whole * scale + (text.starts_with('-') ? -second : second), scale};
}

// Whether the tag now holds what its text asked for: the same numbers for a number, else the same
// text (a label, or a text tag's value) without regard to case.
bool Holds(isis::IsisHost& host, uint16_t number, int16_t type, const std::string& text) {
  if (type == kRational) {
    if (const auto asked = RationalNumber(text)) {
      IsisRational r{0, 1};
      if (host.Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(number), reinterpret_cast<intptr_t>(&r)) < 0) return false;
      return r.denominator != 0 && int64_t{r.numerator} * asked->second == asked->first * int64_t{r.denominator};
    }
  } else if (type != kText) {
    if (const auto asked = WholeNumbers(text)) {
      int32_t count = 0;
      if (host.Send(ZIZ_TAG_GET_LENGTH, IsisTagArgument(number), reinterpret_cast<intptr_t>(&count)) < 0) return false;
      if (asked->size() > 1 && count != static_cast<int32_t>(asked->size())) return false;
      for (size_t k = 0; k < asked->size(); ++k) {
        int32_t value = 0;
        if (host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(number, static_cast<uint16_t>(k)),
                      reinterpret_cast<intptr_t>(&value)) < 0 ||
            value != (*asked)[k]) {
          return false;
        }
      }
      return true;
    }
  }
  return strcasecmp(TagText(host, number).c_str(), text.c_str()) == 0;
}

void Say(bool verbose, const TagSetting& s, const std::string& text, const std::string& outcome) {
  if (verbose) {
    std::printf("set %s = \"%s\": %s\n", s.tag.c_str(), text.c_str(), outcome.c_str());
  } else {
    std::fprintf(stderr, "isis-scan: %s: %s = \"%s\": %s\n", s.option.c_str(), s.tag.c_str(), text.c_str(),
                 outcome.c_str());
  }
}

// Whether the tag offers the one number its text asks for, among its listed choices or within its
// range: a value the driver offers and takes is the driver's own to show (a tag that reads another
// tag shows that tag's value).
bool Offers(isis::IsisHost& host, uint16_t number, int16_t type, const std::string& text) {
  if (type == kText || type == kRational) return false;
  const auto asked = WholeNumbers(text);
  if (!asked || asked->size() != 1) return false;
  const int64_t value = asked->front();
  uint32_t flags = 0;
  if (host.Send(ZIZ_CHOICE_GET_FLAGS, IsisTagArgument(number), reinterpret_cast<intptr_t>(&flags)) < 0) return false;
  const auto choice = [&](uint16_t k, int32_t* out) {
    return host.Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(number, k), reinterpret_cast<intptr_t>(out)) >= 0;
  };
  if (flags & ZIZ_CHOICE_RANGE) {
    int32_t first = 0, last = 0, step = 0;
    if (!choice(0xFFFF, &first) || !choice(0xFFFE, &last) || !choice(0xFFFD, &step)) return false;
    return value >= first && value <= last && (step <= 0 || (value - first) % step == 0);
  }
  if (!(flags & ZIZ_CHOICE_LIST)) return false;
  int16_t count = 0;
  if (host.Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(number), reinterpret_cast<intptr_t>(&count)) < 0) return false;
  for (int16_t k = 0; k < count; ++k) {
    int32_t listed = 0;
    if (choice(static_cast<uint16_t>(k), &listed) && listed == value) return true;
  }
  return false;
}

// A setting the driver took: what it asked for and what the tag showed once it was set.
struct Taken {
  const TagSetting* setting;
  uint16_t number;
  int16_t type;
  std::string text;  // as sent (a page size by its whole label)
  std::string shown;
};

// Sets one tag from its text and reads it back; a value the driver does not keep as given (and does
// not offer) is put back as it was before and refused.
std::optional<Taken> Apply(isis::IsisHost& host, const TagSetting& s, bool verbose) {
  const std::optional<uint16_t> number = TagNumber(s.tag);
  if (!number) {
    if (const char* name = NumberlessTagName(s.tag)) {
      const std::string why = std::string(name) + " has no number, and the tag messages name a tag by its number";
      if (verbose) std::printf("set %s: refused, %s\n", s.tag.c_str(), why.c_str());
      else std::fprintf(stderr, "isis-scan: %s: refused, %s\n", s.option.c_str(), why.c_str());
      return std::nullopt;
    }
    if (verbose) std::printf("set %s: unknown tag (give its number, as --list shows it)\n", s.tag.c_str());
    else std::fprintf(stderr, "isis-scan: %s: unknown tag \"%s\" (give its number, as --list shows it)\n",
                      s.option.c_str(), s.tag.c_str());
    return std::nullopt;
  }
  // A number the driver does not know would only be passed down the pipe.
  int16_t type = 0;
  const int32_t typed = host.Send(ZIZ_TAG_GET_TYPE, IsisTagArgument(*number), reinterpret_cast<intptr_t>(&type));
  if (typed < 0) {
    Say(verbose, s, s.text, "refused, the driver has no such tag (" + DriverErrorText(host, typed) + ")");
    return std::nullopt;
  }
  const std::string text = *number == kPageSize ? PageSizeText(host, s.text) : s.text;
  const bool saved = host.Send(ZIZ_TAG_SAVE_VALUE, IsisTagArgument(*number), 0) >= 0;
  const int32_t result =
      host.Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(*number), reinterpret_cast<intptr_t>(text.c_str()));
  const bool taken = result >= 0 && (Holds(host, *number, type, text) || Offers(host, *number, type, text));
  const std::string kept = ShownValue(host, *number);
  if (saved) host.Send(taken ? ZIZ_TAG_FLUSH_VALUE : ZIZ_TAG_RESTORE_VALUE, IsisTagArgument(*number), 0);
  if (result < 0) {
    Say(verbose, s, text, "refused by the driver (" + DriverErrorText(host, result) + ")");
  } else if (!taken) {
    Say(verbose, s, text,
        "refused, the driver does not take it: it would keep " + kept + (saved ? "; the setting stays as it was" : ""));
  } else if (verbose) {
    Say(verbose, s, text, "done, reads " + kept);
  }
  if (!taken) return std::nullopt;
  return Taken{.setting = &s, .number = *number, .type = type, .text = text, .shown = kept};
}

// Whether a setting taken before still holds after `later` was set: a setting of another tag that
// the driver ties to it (the resolution across and along the page are one, a dropout colour has no
// meaning in colour) can take it back, and the batch would scan with what the user did not ask for.
bool StillHolds(isis::IsisHost& host, const Taken& earlier, const Taken& later, bool verbose) {
  const std::string shown = ShownValue(host, earlier.number);
  if (shown == earlier.shown || Holds(host, earlier.number, earlier.type, earlier.text)) return true;
  const TagSetting& e = *earlier.setting;
  const TagSetting& l = *later.setting;
  Say(verbose, e, earlier.text,
      "taken back by the later " + l.option + " " + l.tag + " = \"" + later.text + "\": the driver does not keep the two together (" +
          e.tag + " would read " + shown + ")");
  return false;
}

}  // namespace

bool ApplySettings(isis::IsisHost& host, const std::vector<TagSetting>& settings, bool verbose) {
  bool ok = true;
  std::vector<Taken> taken;
  for (const TagSetting& s : settings) {
    std::optional<Taken> applied = Apply(host, s, verbose);
    if (!applied) {
      ok = false;
      continue;
    }
    // A later setting of the same tag replaces the earlier one; each pair is told once: a setting
    // taken back is not looked at again.
    // Settings are per window: those made for another window are not this one's to take back.
    if (applied->number == kWindow) taken.clear();
    std::erase_if(taken, [&](const Taken& earlier) {
      if (earlier.number == applied->number) return true;
      if (StillHolds(host, earlier, *applied, verbose)) return false;
      ok = false;
      return true;
    });
    taken.push_back(std::move(*applied));
  }
  return ok;
}

}  // namespace isisscan
