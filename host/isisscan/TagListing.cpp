/*
 * Asks a loaded driver about its tags through host.Send and turns the answers into text, both for
 * the listings on stdout and for the settings code, which reads values back through ShownValue and
 * TagText. A tag's type is asked before its value, because it decides which message fetches the
 * value and how it is written. Names become numbers from two static tables, without asking the
 * driver. A value that cannot be read is mostly replaced by its error text, so that a listing can
 * go on.
 */
#include "host/isisscan/TagListing.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/isis/OxaTagNames.h"
#include "host/isis/TagSymbolTable.h"
#include "host/isis/runtime/Dv1.h"

namespace isisscan {

namespace fs = std::filesystem;

namespace {

// The most choices a list prints.
constexpr int kMaxListed = 24;

// The maker's symbols carry one of these prefixes; a user may leave it out.
constexpr const char* kMakerPrefixes[] = {"TAG_OXA_", "TAG_VORN_DRIVER_"};

// The catalogue is searched first, so its name wins over a maker's symbol with the same number.
// Null when neither table has the number.
const char* NameOf(uint16_t number) {
  for (const OxaTagNameC& t : kOxaTagNames) {
    if (t.number == number) return t.name;
  }
  for (const TagSymbolC& t : kTagSymbols) {
    if (t.number == number) return t.symbol;
  }
  return nullptr;
}

// The entry found may carry number 0, which means the tag has no number, so callers must check it
// before use.
const OxaTagNameC* CatalogueEntry(const std::string& tag) {
  for (const OxaTagNameC& t : kOxaTagNames) {
    if (strcasecmp(t.name, tag.c_str()) == 0) return &t;
  }
  return nullptr;
}

// A maker's tag by its symbol, whole or without its prefix, in any case.
std::optional<uint16_t> MakerTagNumber(const std::string& tag) {
  for (const TagSymbolC& t : kTagSymbols) {
    if (strcasecmp(t.symbol, tag.c_str()) == 0) return static_cast<uint16_t>(t.number);
    for (const char* prefix : kMakerPrefixes) {
      const size_t length = std::strlen(prefix);
      // The symbol's own prefix must match exactly; the rest is compared without case, so "foo"
      // finds TAG_OXA_FOO. The first match in table order wins.
      if (std::strncmp(t.symbol, prefix, length) == 0 && strcasecmp(t.symbol + length, tag.c_str()) == 0) {
        return static_cast<uint16_t>(t.number);
      }
    }
  }
  return std::nullopt;
}

// The messages take an output address as a plain integer, so the compiler cannot check what it
// points to. The variable must have the width the message writes: int16_t for a type or a choice
// count, int32_t for a length or a long.
template <class T>
intptr_t Ptr(T* p) {
  return reinterpret_cast<intptr_t>(p);
}

// The tag's value as the driver shows it (a label where it has one).
std::string ValueText(isis::IsisHost& host, uint16_t number) {
  int32_t length = 0;
  if (host.Send(ZIZ_TAG_GET_LENGTH, IsisTagArgument(number), Ptr(&length)) < 0) length = 0;
  // For a numeric tag the length counts values, not the characters of its label, hence the 256
  // spare bytes: length 3 gives a buffer of 259.
  std::vector<char> text(static_cast<size_t>(std::max(length, 0)) + 256, '\0');
  // The size travels in a 16-bit half of the argument, so a larger buffer is announced as 65535
  // instead of wrapping to a small number.
  const uint16_t size = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
  const int32_t result = host.Send(ZIZ_TAG_GET_ASCII, IsisTagArgument(number, size), Ptr(text.data()));
  if (result < 0) return "(" + Describe(result) + ")";
  return text.data();
}

// The fraction is not reduced: 300/1 reads "300", 145/2 reads "145/2" and 600/2 stays "600/2".
std::string RationalText(const IsisRational& r) {
  return r.denominator == 1 ? std::to_string(r.numerator)
                            : std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

std::string ChoiceText(isis::IsisHost& host, uint16_t number, uint16_t k) {
  int16_t length = 0;
  // A choice without a label and a failed message both give an empty text, which PrintChoices
  // takes as no label to add.
  if (host.Send(ZIZ_CHOICE_GET_ASCII_LEN, IsisTagArgument(number, k), Ptr(&length)) < 0 || length <= 0) return "";
  std::vector<char> text(static_cast<size_t>(length), '\0');
  if (host.Send(ZIZ_CHOICE_GET_ASCII, IsisTagArgument(number, k), Ptr(text.data())) < 0) return "";
  text.back() = '\0';
  return text.data();
}

// One choice value as a number (long or rational).
std::string ChoiceValue(isis::IsisHost& host, uint16_t number, int16_t type, uint16_t k) {
  // Type 5 is the TIFF code for a rational. A failure gives "?", so the other choices on the line
  // still print.
  if (type == 5) {
    IsisRational r{0, 1};
    if (host.Send(ZIZ_CHOICE_GET_RATIONAL, IsisTagArgument(number, k), Ptr(&r)) < 0) return "?";
    return RationalText(r);
  }
  int32_t value = 0;
  if (host.Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(number, k), Ptr(&value)) < 0) return "?";
  return std::to_string(value);
}

void PrintChoices(isis::IsisHost& host, uint16_t number, int16_t type) {
  uint32_t flags = 0;
  int16_t count = 0;
  if (host.Send(ZIZ_CHOICE_GET_FLAGS, IsisTagArgument(number), Ptr(&flags)) < 0 ||
      host.Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(number), Ptr(&count)) < 0) {
    std::printf("    choices: none\n");
    return;
  }
  if (flags & ZIZ_CHOICE_RANGE) {
    // The indexes 0xFFFF, 0xFFFE and 0xFFFD ask for the first value, the last value and the step
    // instead of a place in a list.
    std::printf("    choices: range %s .. %s step %s (%d values)\n", ChoiceValue(host, number, type, 0xFFFF).c_str(),
                ChoiceValue(host, number, type, 0xFFFE).c_str(), ChoiceValue(host, number, type, 0xFFFD).c_str(),
                count);
    return;
  }
  if (!(flags & ZIZ_CHOICE_LIST)) {
    std::printf("    choices: any value\n");
    return;
  }
  std::string line;
  for (int k = 0; k < count && k < kMaxListed; ++k) {
    if (!line.empty()) line += ", ";
    const std::string label = ChoiceText(host, number, static_cast<uint16_t>(k));
    // A text tag has no numeric value to fetch, so its label stands alone.
    if (type == 2) {
      line += "\"" + label + "\"";
    } else {
      const std::string value = ChoiceValue(host, number, type, static_cast<uint16_t>(k));
      line += value;
      // A label that merely repeats the number is dropped: 300 labelled "300" prints once.
      if (!label.empty() && label != value) line += " \"" + label + "\"";
    }
  }
  if (count > kMaxListed) line += ", ... (" + std::to_string(count) + " in all)";
  std::printf("    choices: list %s\n", line.c_str());
}

const char* TypeName(int16_t type) {
  switch (type) {
    case 2:
      return "text";
    case 5:
      return "rational";
    // Every type but text and rational is read with the long messages, so they share one name.
    default:
      return "long";
  }
}

void PrintTag(isis::IsisHost& host, uint16_t number) {
  const char* name = NameOf(number);
  int16_t type = 0;
  const int32_t typed = host.Send(ZIZ_TAG_GET_TYPE, IsisTagArgument(number), Ptr(&type));
  // The type request doubles as the test that the driver knows the tag; without a type the value
  // and choices could not be read correctly.
  if (typed < 0) {
    std::printf("tag %u%s%s: %s\n", number, name ? " " : "", name ? name : "", Describe(typed).c_str());
    return;
  }
  std::printf("tag %u%s%s (%s) = %s\n", number, name ? " " : "", name ? name : "", TypeName(type),
              ShownValue(host, number).c_str());
  PrintChoices(host, number, type);
}

// The long choices of a tag (none when it has no list or range).
std::vector<int32_t> LongChoices(isis::IsisHost& host, uint16_t number) {
  std::vector<int32_t> values;
  int16_t count = 0;
  if (host.Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(number), Ptr(&count)) < 0) return values;
  // The values are gathered before the caller uses them, so PrintOffer can set the same tag while
  // it walks through them.
  for (int k = 0; k < count && k < kMaxListed; ++k) {
    int32_t value = 0;
    if (host.Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(number, static_cast<uint16_t>(k)), Ptr(&value)) >= 0) {
      values.push_back(value);
    }
  }
  return values;
}

// Three samples of 8 bits read "24-bit Color", one sample of 8 bits reads "256-level Gray". The
// cap at 30 keeps the shift within a 32-bit long.
std::string ModeName(int32_t samples, int32_t bits) {
  if (samples == 1 && bits == 1) return "Black and White";
  if (samples == 3) return std::to_string(3 * bits) + "-bit Color";
  return std::to_string(1L << std::min(bits, 30)) + "-level Gray";
}

}  // namespace

std::string Describe(int32_t result) {
  return std::to_string(result) + " (" + isis::IsisHost::ErrorText(result) + ")";
}

// A number comes first and its label follows in quotes when it differs; a text tag shows its
// quoted text alone. The settings code compares two of these strings to see whether a tag changed,
// so equal values must be written alike.
std::string ShownValue(isis::IsisHost& host, uint16_t number) {
  int16_t type = 0;
  const int32_t typed = host.Send(ZIZ_TAG_GET_TYPE, IsisTagArgument(number), Ptr(&type));
  if (typed < 0) return Describe(typed);
  std::string value;
  if (type == 5) {
    IsisRational r{0, 1};
    const int32_t result = host.Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(number), Ptr(&r));
    value = result < 0 ? Describe(result) : RationalText(r);
  } else if (type != 2) {
    int32_t v = 0;
    const int32_t result = host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(number), Ptr(&v));
    value = result < 0 ? Describe(result) : std::to_string(v);
  }
  const std::string text = ValueText(host, number);
  if (type == 2) {
    value = "\"" + text + "\"";
  } else if (text != value) {
    value += " \"" + text + "\"";
  }
  return value;
}

// Leaves out the number that ShownValue puts in front, so the result can be compared directly with
// a label the user typed.
std::string TagText(isis::IsisHost& host, uint16_t number) { return ValueText(host, number); }

std::optional<uint16_t> TagNumber(const std::string& tag) {
  char* end = nullptr;
  const long number = std::strtol(tag.c_str(), &end, 10);
  // The whole text must be a number from 1 to 65535: "258" passes, while "258x", "0" and "70000"
  // go on to the name search.
  if (end && *end == '\0' && number > 0 && number <= 0xFFFF) return static_cast<uint16_t>(number);
  const OxaTagNameC* entry = CatalogueEntry(tag);
  // A catalogue entry numbered 0 does not end the search, since the maker's table may still have a
  // number for that name.
  if (entry && entry->number != 0) return entry->number;
  return MakerTagNumber(tag);
}

// Lets the caller tell a known tag that has no number from a name found nowhere, once TagNumber
// has returned nothing.
const char* NumberlessTagName(const std::string& tag) {
  const OxaTagNameC* entry = CatalogueEntry(tag);
  return entry && entry->number == 0 ? entry->name : nullptr;
}

bool LoadDriver(isis::IsisHost& host, const fs::path& driver, bool verbose) {
  const int32_t result = host.Load(driver);
  if (result < 0) {
    std::fprintf(stderr, "isis-scan: cannot load the driver: %s\n  %s\n", Describe(result).c_str(),
                 host.LastError().c_str());
    return false;
  }
  if (!verbose) return true;
  std::printf("driver: %s\n", host.DriverPath().c_str());
  std::printf("module: %s\n", host.ModuleName().c_str());
  std::printf("DivOrod: resolved\n");
  std::printf("runtime language: %d\n", Dv1GetLanguage());
  return true;
}

// What the scanner offers: each image mode (samples per pixel and bits per sample) with the
// resolutions offered for it, and the page sizes. The settings are put back afterwards.
void PrintOffer(isis::IsisHost& host) {
  constexpr uint16_t kSamples = 277, kBits = 258, kXResolution = 282, kPageSize = 1294;
  std::printf("offer:\n");
  // The loops below change the scanner's settings, so without a saved state to return to nothing
  // is tried.
  if (host.Send(ZIZ_TAG_SAVE_VALUE, IsisTagArgument(0), 0) < 0) return;
  for (int32_t samples : LongChoices(host, kSamples)) {
    if (host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kSamples), samples) < 0) continue;
    // The bits are asked for after the samples are set, and the resolutions after both, because
    // the driver's choices can depend on the mode in force.
    for (int32_t bits : LongChoices(host, kBits)) {
      if (host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kBits), bits) < 0) continue;
      std::string line;
      int16_t count = 0;
      host.Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(kXResolution), Ptr(&count));
      for (int k = 0; k < count && k < kMaxListed; ++k) {
        if (!line.empty()) line += ", ";
        line += ChoiceValue(host, kXResolution, 5, static_cast<uint16_t>(k));
      }
      std::printf("  mode %s (%d x %d bits): resolutions %s dpi\n", ModeName(samples, bits).c_str(), samples, bits,
                  line.c_str());
    }
  }
  // The restore comes before the page sizes are read, so they are listed under the user's own
  // settings and not under the last mode tried.
  host.Send(ZIZ_TAG_RESTORE_VALUE, IsisTagArgument(0), 0);
  int16_t count = 0;
  if (host.Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(kPageSize), Ptr(&count)) < 0) return;
  std::string sizes;
  for (int k = 0; k < count && k < kMaxListed; ++k) {
    if (!sizes.empty()) sizes += ", ";
    sizes += "\"" + ChoiceText(host, kPageSize, static_cast<uint16_t>(k)) + "\"";
  }
  std::printf("  page sizes: %s\n", sizes.c_str());
}

void PrintTags(isis::IsisHost& host) {
  int32_t count = 0;
  // Tag 0 is the directory of tags: its length is how many there are, and its value at index i is
  // the number of one of them.
  const int32_t result = host.Send(ZIZ_TAG_GET_LENGTH, IsisTagArgument(0), Ptr(&count));
  if (result < 0) {
    std::printf("tags: %s\n", Describe(result).c_str());
    return;
  }
  std::printf("tags: %d\n", count);
  std::vector<uint16_t> listed;
  for (int32_t i = 0; i < count; ++i) {
    int32_t number = 0;
    if (host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(0, static_cast<uint16_t>(i)), Ptr(&number)) < 0) break;
    listed.push_back(static_cast<uint16_t>(number));
    PrintTag(host, static_cast<uint16_t>(number));
  }
  // The rest of the driver's tags have no number here (none at all, or none on this device): the
  // tag messages name a tag by its number, so these are named and no more.
  std::vector<const char*> numberless;
  for (const OxaTagNameC& t : kOxaTagNames) {
    if (std::find(listed.begin(), listed.end(), t.number) == listed.end()) numberless.push_back(t.name);
  }
  std::printf("tags without a number: %zu (the tag messages cannot name them)\n", numberless.size());
  for (const char* name : numberless) std::printf("  %s\n", name);
}

// The driver's version text: its string resource 128, asked as the text of error value -128.
void PrintVersion(isis::IsisHost& host) {
  // The message carries no buffer size, so the array must have the full string size of the
  // interface.
  char text[ISIS_STRING_SIZE] = {};
  constexpr int32_t kVersionResource = -128;
  // An empty answer counts as no version, and the line is left out.
  if (host.Send(ZIZ_DRV_GET_STRING, kVersionResource, Ptr(text)) >= 0 && text[0]) {
    std::printf("version: %s\n", text);
  }
}

}  // namespace isisscan
