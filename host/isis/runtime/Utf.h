#pragma once
// UTF-8 and UTF-16 conversions of the runtime's texts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dv1 {

// Strict conversion: null when text is not well-formed UTF-8 (overlong forms, surrogates and
// values above U+10FFFF are refused).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// Length of the longest prefix of text, at most limit bytes, that does not split a UTF-8
// sequence.
size_t Utf8PrefixLength(std::string_view text, size_t limit);

// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogates).
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace dv1
