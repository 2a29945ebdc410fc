#pragma once
// What isis-scan --list prints: the driver loaded, what the scanner offers (image modes with their
// resolutions, page sizes) and every tag with its value and choices; and the tag names an
// application knows (the interface has no message that names a tag).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "host/isis/app/IsisHost.h"

namespace isisscan {

// "-4401 (text)": an error result with the runtime's text.
std::string Describe(int32_t result);
// A tag's number from its number, its name (in any case) or the maker's symbol for it, whole or
// without its prefix; where a short symbol is also a name (MARGIN, Margin), the name wins.
std::optional<uint16_t> TagNumber(const std::string& tag);
// The driver's own name of a tag that has no number (the tag messages cannot name it), else null.
const char* NumberlessTagName(const std::string& tag);
// The tag's value as --list shows it: the number (or text in quotes), then its label when it has one.
std::string ShownValue(isis::IsisHost& host, uint16_t number);
// The tag's value as the driver writes it (ZIZ_TAG_GET_ASCII): a label where it has one.
std::string TagText(isis::IsisHost& host, uint16_t number);

// The driver's load, as the listing reports it; false after printing why it failed.
bool LoadDriver(isis::IsisHost& host, const std::filesystem::path& driver, bool verbose);
void PrintVersion(isis::IsisHost& host);
void PrintOffer(isis::IsisHost& host);
void PrintTags(isis::IsisHost& host);

}  // namespace isisscan
