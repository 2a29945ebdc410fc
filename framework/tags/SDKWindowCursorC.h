#pragma once
// A thread's own window cursor: while one is open, the driver's Window and SubWindow tags read and
// take values on the opening thread only. Reads of another window (an element accessor, a write to
// the front and back windows, a shown value read at window 1) move this cursor instead of the tags
// every thread shares, so no other thread sees the window move.
//
// Cursors nest: an inner one starts at the values the outer one holds, and its moves end with it.

#include <cstdint>

#include "framework/values/SDKLongC.h"

class SDKTagBaseC;
class SDKTagRegistryC;

class SDKWindowCursorC {
 public:
  // Opens the cursor on `registry`'s Window and SubWindow tags at the values this thread reads
  // now. A tag the registry lacks, or one with no values yet, is left shared. Null: nothing.
  explicit SDKWindowCursorC(SDKTagRegistryC* registry);
  ~SDKWindowCursorC();
  SDKWindowCursorC(const SDKWindowCursorC&) = delete;
  SDKWindowCursorC& operator=(const SDKWindowCursorC&) = delete;

  // The calling thread's value of `tag` while one of its cursors holds the tag, else null.
  static SDKLongC* Find(const SDKTagBaseC* tag) noexcept;

 private:
  void Open(SDKTagBaseC* tag);

  int m_Opened = 0;
};
