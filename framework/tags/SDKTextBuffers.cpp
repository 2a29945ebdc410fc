#include "framework/tags/SDKTextBuffers.h"

#include <cstring>
#include <memory>
#include <new>

#include "framework/SDKErrors.h"

namespace {
// Per thread: a scan thread's texts never overwrite the application thread's. Made when the
// thread first asks: in the thread-local block every thread of the process would clear it at
// its start, texts or not.
using TextBuffers = char[SDK_TEXT_BUFFER_COUNT][SDK_TEXT_BUFFER_SIZE];
thread_local std::unique_ptr<TextBuffers[]> t_Buffers;
thread_local int t_Next = 0;
}  // namespace

char* SDKGetTextBuffer() {
  if (!t_Buffers) {
    t_Buffers.reset(new (std::nothrow) TextBuffers[1]());
    if (!t_Buffers) IsisThrow(ZIZ_ERR_NOMEM);
  }
  char* const buffer = t_Buffers[0][t_Next];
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
