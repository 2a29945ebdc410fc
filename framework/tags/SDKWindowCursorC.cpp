// The calling thread's window cursors.
#include "framework/tags/SDKWindowCursorC.h"

#include <memory>
#include <new>

#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTagRegistryC.h"

namespace {

struct CursorEntry {
  const SDKTagBaseC* m_Tag;
  SDKLongC m_Value;
};

// Two entries per open cursor; nesting deeper than this is a runaway recursion. Made at the
// thread's first cursor, not in the thread-local block every thread clears at its start.
constexpr int kMaxEntries = 64;
thread_local std::unique_ptr<CursorEntry[]> t_Entries;
thread_local int t_Count = 0;

}  // namespace

SDKWindowCursorC::SDKWindowCursorC(SDKTagRegistryC* registry) {
  if (!registry) return;
  SDKTagBaseC* window = nullptr;
  SDKTagBaseC* sub = nullptr;
  try {
    window = registry->GetWindowTag();
    sub = registry->GetSubWindowTag();
  } catch (...) {
    return;
  }
  try {
    if (window) Open(window);
    if (sub) Open(sub);
  } catch (...) {
    t_Count -= m_Opened;
    throw;
  }
}

SDKWindowCursorC::~SDKWindowCursorC() { t_Count -= m_Opened; }

void SDKWindowCursorC::Open(SDKTagBaseC* tag) {
  int32_t value = 0;
  try {
    value = tag->GetLong(0);
  } catch (int) {
    // No values yet: there is no window to read elsewhere, the tag stays shared.
    return;
  }
  if (t_Count >= kMaxEntries) IsisThrow(ERR_BAD_ARGUMENT);
  if (!t_Entries) {
    t_Entries.reset(new (std::nothrow) CursorEntry[kMaxEntries]);
    if (!t_Entries) IsisThrow(ZIZ_ERR_NOMEM);
  }
  t_Entries[t_Count++] = CursorEntry{tag, SDKLongC(value)};
  ++m_Opened;
}

SDKLongC* SDKWindowCursorC::Find(const SDKTagBaseC* tag) noexcept {
  for (int n = t_Count - 1; n >= 0; --n) {
    if (t_Entries[n].m_Tag == tag) return &t_Entries[n].m_Value;
  }
  return nullptr;
}
