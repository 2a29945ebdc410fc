#pragma once
// Hexadecimal text as the memory and configuration dialogs type and show it. Values are 32 bits:
// digits beyond the eighth shift the high ones out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisko {

// Digits only ("0123456789ABCDEF", either case); an empty text is 0. Anything else: no value.
std::optional<uint32_t> ParseHexStrict(std::string_view text);
// Upper case, a leading "0X" and then a trailing "H" removed; empty when a character left is not a
// hexadecimal digit.
std::string NormalizeHexText(std::string_view text);
// The normalised text's value; no value when it is empty.
std::optional<uint32_t> ParseHexText(std::string_view text);
// Every character is four bits: its place among the hexadecimal digits, 0 for any other.
uint32_t ParseHexLoose(std::string_view text);
// Exactly `digits` upper-case digits (at most 8), zero-padded.
std::string FormatHexFixed(uint32_t value, int digits);
// Upper-case digits without leading zeros; "0" for 0.
std::string FormatHexMinimal(uint32_t value);

}  // namespace brisko
