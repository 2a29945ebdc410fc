#pragma once
// The imprinter's text: what the imprinter prints of it.

#include <cstddef>
#include <string_view>

namespace brisko {

// Characters printed: one per character, except that a backslash with d, l, r or u prints one for
// the pair, a backslash with anything else nothing for the pair, and "[" nothing.
size_t CountImprintCharacters(std::string_view text);

}  // namespace brisko
