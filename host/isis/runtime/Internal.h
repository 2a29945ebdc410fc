#pragma once
// What the parts of the runtime share among themselves.

#include <cstdint>
#include <string_view>

namespace dv1 {

// Copies text into buffer (size bytes, terminator included), cut at a UTF-8 character boundary.
// Returns the bytes written without the terminator. buffer must not be null and size >= 1.
int32_t CopyText(char* buffer, int32_t size, std::string_view text);

// Each part's share of Dv1HostReset.
void ResetPipe();
void ResetErrorTexts();
void ResetMemory();
void ResetFiles();
void ResetTranslation();
void ResetSettings();

}  // namespace dv1
