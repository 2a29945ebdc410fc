#include "framework/tags/SDKLocaleScopeC.h"

#include <cstring>

#include "framework/tags/SDKTagRegistryC.h"
#include "framework/tags/SDKTextBuffers.h"
#include "host/isis/runtime/Dv1.h"

namespace {
// The driver whose instance is current for translations on this thread, and how deeply its
// scopes nest. The runtime's current instance is per thread as well.
thread_local SDKTagRegistryC* t_Registry = nullptr;
thread_local int t_Depth = 0;

// Cuts a UTF-8 text at a character boundary to fit `size` bytes with its terminator.
void CopyCut(char* buffer, const char* text, size_t size) {
  size_t n = std::strlen(text);
  if (n >= size) {
    n = size - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memmove(buffer, text, n);
  buffer[n] = '\0';
}
}  // namespace

SDKLocaleScopeC::SDKLocaleScopeC(SDKTagRegistryC* registry) : m_Registry(registry) {
  if (!registry) return;
  if (t_Registry == registry) {
    ++t_Depth;
    return;
  }
  m_Outermost = true;
  m_PreviousRegistry = t_Registry;
  m_PreviousDepth = t_Depth;
  t_Registry = registry;
  t_Depth = 1;
  Dv1SetTranslationInstance(registry->GetLocaleInstance());
}

SDKLocaleScopeC::~SDKLocaleScopeC() {
  if (!m_Registry) return;
  if (!m_Outermost) {
    --t_Depth;
    return;
  }
  t_Registry = m_PreviousRegistry;
  t_Depth = m_PreviousDepth;
  Dv1SetTranslationInstance(m_PreviousRegistry ? m_PreviousRegistry->GetLocaleInstance() : nullptr);
}

const char* SDKTranslateText(SDKTagRegistryC* registry, const char* text) {
  if (!text) text = "";
  char* const buffer = SDKGetTextBuffer();
  SDKLocaleScopeC scope(registry);
  int32_t length = 0;
  if (const char16_t* const wide = Dv1TranslateWide(text, &length)) {
    Dv1WideToNarrow(buffer, wide, static_cast<int32_t>(SDK_TEXT_BUFFER_SIZE));
  } else {
    CopyCut(buffer, text, SDK_TEXT_BUFFER_SIZE);
  }
  return buffer;
}
