#pragma once
// Text buffers that translated dialog and label texts are returned in, and the text copy rule of
// the ISIS text messages.

#include <cstddef>
#include <cstdint>

inline constexpr size_t SDK_TEXT_BUFFER_SIZE = 1024;
inline constexpr int SDK_TEXT_BUFFER_COUNT = 4;

// The next of four buffers of SDK_TEXT_BUFFER_SIZE bytes, handed out in turn (the fifth call
// returns the first again). The buffers belong to the calling thread; ZIZ_ERR_NOMEM when its
// first call cannot have them.
char* SDKGetTextBuffer();

// Copies `text` (null reads as "") into `buffer` of `size` bytes: whole when it fits, else the
// first size - 1 characters and a terminator; a buffer of size 1 becomes empty. A null buffer or
// a size below 1 copies nothing.
void SDKCopyText(char* buffer, const char* text, int32_t size) noexcept;
