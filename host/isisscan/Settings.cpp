#include "host/isisscan/Settings.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "host/isisscan/TagListing.h"

namespace isisscan {

namespace {

constexpr uint16_t kPageSize = 1294;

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

}  // namespace

bool ApplySettings(isis::IsisHost& host, const std::vector<TagSetting>& settings, bool verbose) {
  bool ok = true;
  for (const TagSetting& s : settings) {
    const std::optional<uint16_t> number = TagNumber(s.tag);
    if (!number) {
      if (verbose) std::printf("set %s: unknown tag\n", s.tag.c_str());
      else std::fprintf(stderr, "isis-scan: %s: unknown tag \"%s\"\n", s.option.c_str(), s.tag.c_str());
      ok = false;
      continue;
    }
    const std::string text = *number == kPageSize ? PageSizeText(host, s.text) : s.text;
    const int32_t result =
        host.Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(*number), reinterpret_cast<intptr_t>(text.c_str()));
    if (verbose) {
      std::printf("set %s = \"%s\": %s\n", s.tag.c_str(), text.c_str(), result < 0 ? Describe(result).c_str() : "done");
    } else if (result < 0) {
      std::fprintf(stderr, "isis-scan: %s: the driver refuses %s = \"%s\": %s\n", s.option.c_str(), s.tag.c_str(),
                   text.c_str(), Describe(result).c_str());
    }
    ok = ok && result >= 0;
  }
  return ok;
}

}  // namespace isisscan
