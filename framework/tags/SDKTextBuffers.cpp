#include "framework/tags/SDKTextBuffers.h"

#include <cstring>

namespace {
// Per thread: a scan thread's texts never overwrite the application thread's.
thread_local char t_Buffers[SDK_TEXT_BUFFER_COUNT][SDK_TEXT_BUFFER_SIZE];
thread_local int t_Next = 0;
}  // namespace

char* SDKGetTextBuffer() noexcept {
  char* const buffer = t_Buffers[t_Next];
  t_Next = (t_Next + 1) % SDK_TEXT_BUFFER_COUNT;
  return buffer;
}

void SDKCopyText(char* buffer, const char* text, int32_t size) noexcept {
  if (!buffer || size < 1) return;
  if (!text) text = "";
  const size_t length = std::strlen(text);
  const size_t n = length + 1 <= static_cast<size_t>(size) ? length : static_cast<size_t>(size) - 1;
  std::memmove(buffer, text, n);
  buffer[n] = '\0';
}
