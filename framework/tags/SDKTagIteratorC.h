#pragma once
// Element accessor of a tag: walks every element (each combination of the dimension tags'
// choice values) or reads one element with the first dimensions pinned, and always puts the
// dimension tags back to their values, also when an operation fails.
//
// The Window and SubWindow tags move on the calling thread's own window cursor
// (SDKWindowCursorC): other threads keep reading their own window meanwhile.

#include <cstdint>
#include <functional>
#include <string>

#include "framework/values/SDKRatC.h"
#include "host/isis/IsisAbi.h"

class SDKTagRegistryC;
class SDKTagBaseC;

// The element walks speak the save format through the application's tag-file callbacks.
using SDKTagWriteFunc = SDKTagFileWriteFunc;
using SDKTagReadFunc = SDKTagFileReadFunc;

class SDKTagIteratorC {
 public:
  static constexpr int32_t kWalkAll = -1;

  // Walks every element (mode -1) when valueNumber < 0, else visits the current element
  // (mode 0); not bound to a driver.
  SDKTagIteratorC(SDKTagBaseC* tag, int32_t valueNumber);
  // Mode m >= 0 pins the first m dimensions to pinned[0 .. m-1]; bound to `registry` (may be
  // null), whose tag caches are off while dimension tags move.
  SDKTagIteratorC(SDKTagBaseC* tag, int32_t valueNumber, int32_t mode, const int32_t* pinned,
                  SDKTagRegistryC* registry);

  // Pinned reads.
  int32_t GetLong(int32_t i);
  SDKRatC GetRat(int32_t i);
  int32_t GetLongAt();       // GetLong(max(value number, 0))
  int32_t GetRatAsLong();    // GetRat(max(value number, 0)) as an integer quotient
  SDKRatC GetRatAt();        // GetRat(max(value number, 0))

  // ResetToDefault of the tag at every element.
  void ForEach();
  // Runs `visit` at every element the accessor addresses.
  void Walk(const std::function<void()>& visit);

  // The tag's values written as key=value texts, element by element: "Name(d1)(d2)" (one "(%d)"
  // per dimension value), a "Name.Length" before a multi-valued element. Callback errors are
  // raised at once.
  void SaveAll(SDKTagWriteFunc write, void* context, intptr_t parameter);
  // The same keys read back; an empty or missing value leaves the element as it was.
  void RestoreAll(SDKTagReadFunc read, void* context, intptr_t parameter);

  // The key of the element the dimension tags address now.
  std::string ElementKey() const;

 private:
  void Pinned(const std::function<void()>& access);

  SDKTagRegistryC* m_Registry;
  SDKTagBaseC* m_Tag;
  int32_t m_ValueNumber;
  int32_t m_Mode;
  int32_t m_Pinned[3] = {0, 0, 0};
};
