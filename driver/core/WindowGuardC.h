#pragma once
// Selects a window of the driver's tags for a scope and puts the Window tag back as it was when the
// scope ends, also when it ends by an exception. The Window tag is shared by every thread of the
// driver, so two guards must not live on two threads at once (the page flow runs on one thread).

#include <cstdint>

class OxaDriverC;
class SDKTagBaseC;

class WindowGuardC {
 public:
  explicit WindowGuardC(OxaDriverC& driver);
  // Selects the window at once (negative numbers are back-side windows).
  WindowGuardC(OxaDriverC& driver, int32_t window);
  ~WindowGuardC();
  WindowGuardC(const WindowGuardC&) = delete;
  WindowGuardC& operator=(const WindowGuardC&) = delete;

  // Sets Window and answers what the tag took.
  int32_t Select(int32_t window);
  int32_t Saved() const { return m_Saved; }

 private:
  SDKTagBaseC* m_Window;
  int32_t m_Saved;
};
