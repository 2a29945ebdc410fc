#pragma once
// Trimming of blanks and control characters (bytes 0x01..0x20 and 0x7F) at either end of a text,
// in place in the caller's buffer. Bytes from 0x80 up are never trimmed, so a text in a multibyte
// code page is never cut inside a character. The text ends at its first zero or at the end of the
// buffer; nothing beyond `size` bytes is read or written. Both return the new length; the text
// then ends with a zero when there is room for it (always after something was trimmed).

#include <cstddef>

size_t TrimRightSpaces(char* text, size_t size);
size_t TrimLeftSpaces(char* text, size_t size);
