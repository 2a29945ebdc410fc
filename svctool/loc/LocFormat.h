#pragma once
// Translated texts that callers use as printf formats: a translation is only taken when it asks
// for exactly the arguments its source asks for, so a file can never make a format read an
// argument that was not passed.

#include <string>
#include <string_view>
#include <vector>

// The % conversions of a printf format in order, each as written ("%d", "%-8.3lf", "%*s"); "%%"
// is no conversion. A "%" the text ends in counts as a conversion of its own.
std::vector<std::string> FormatConversions(std::string_view text);

// Whether both texts hold the same conversions in the same order.
bool SameFormatConversions(std::string_view source, std::string_view translation);
