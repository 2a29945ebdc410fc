/*
 * Trims in place: strnlen finds the length within size, both functions share one byte test, and
 * the left trim moves the remaining text forward.
 */
#include "driver/core/TextTrim.h"

#include <cstring>

namespace {

bool IsSpaceOrControl(char c) {
  // Where char is signed, bytes from 0x80 would compare as negative and pass for blanks without
  // this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

}  // namespace

size_t TrimRightSpaces(char* text, size_t size) {
  if (!text) return 0;
  const size_t length = strnlen(text, size);
  size_t end = length;
  while (end > 0 && IsSpaceOrControl(text[end - 1])) --end;
  // With no zero within size and nothing trimmed, end equals size and text[end] would lie past the
  // buffer.
  if (end < size) text[end] = '\0';
  return end;
}

size_t TrimLeftSpaces(char* text, size_t size) {
  if (!text) return 0;
  const size_t length = strnlen(text, size);
  size_t start = 0;
  while (start < length && IsSpaceOrControl(text[start])) ++start;
  if (start == 0) return length;
  const size_t kept = length - start;
  std::memmove(text, text + start, kept);
  text[kept] = '\0';
  return kept;
}
