#pragma once
// Text translation through the ISIS runtime.
//
// Inside an SDKLocaleScopeC the driver's runtime instance is the current one for translations on
// the calling thread. Scopes nest: the first scope of a driver on a thread makes its instance
// current, the last one puts back what was current before.

class SDKTagRegistryC;

class SDKLocaleScopeC {
 public:
  // A null driver makes a scope that changes nothing.
  explicit SDKLocaleScopeC(SDKTagRegistryC* registry);
  ~SDKLocaleScopeC();
  SDKLocaleScopeC(const SDKLocaleScopeC&) = delete;
  SDKLocaleScopeC& operator=(const SDKLocaleScopeC&) = delete;

 private:
  SDKTagRegistryC* m_Registry;
  bool m_Outermost = false;
  SDKTagRegistryC* m_PreviousRegistry = nullptr;
  int m_PreviousDepth = 0;
};

// The translation of an English text (inside a scope of `driver`), or the text itself when the
// runtime has none, in the next of the calling thread's text buffers (SDKGetTextBuffer); texts
// longer than a buffer are cut at a character boundary. A null text reads as "".
const char* SDKTranslateText(SDKTagRegistryC* registry, const char* text);
