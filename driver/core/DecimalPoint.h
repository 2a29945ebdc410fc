#pragma once
// Number texts in the UI language: the first '.' of a text becomes the language's decimal
// separator, and back. The driver passes the ISIS runtime's UI language id (Dv1GetLanguage).
//
// Texts are edited in place in the caller's buffer: the text ends at its first zero or at the end
// of the buffer, whichever comes first, and nothing beyond `size` bytes is read or written. The
// separator is one byte, so the length never changes. A language that is not in the table, by its
// full id nor by its primary language, uses '.'.

#include <cstddef>
#include <cstdint>

// The decimal separator of a Windows language id.
char DecimalSeparator(uint16_t language);

// False for a null text; true otherwise (also when the text holds no separator to replace).
bool DecimalPointToLocale(char* text, size_t size, uint16_t language);
bool LocaleToDecimalPoint(char* text, size_t size, uint16_t language);
