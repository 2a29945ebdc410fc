#pragma once
// The handles the library gives out in its records: numbers that name a live session, never
// addresses, so that a record carrying a stale or made-up handle is refused (kRorUzBadHandle)
// instead of followed. A session is used by one caller at a time; the table itself is shared.

#include <cstdint>
#include <memory>

#include "makerlibs/roruz/Failure.h"

namespace roruz {

class Session {
 public:
  virtual ~Session() = default;
};

uintptr_t OpenSession(std::unique_ptr<Session> session);
Session* FindSession(uintptr_t handle);
// False when the handle names no live session.
bool CloseSession(uintptr_t handle);

template <class T>
T& SessionOf(uintptr_t handle) {
  T* session = dynamic_cast<T*>(FindSession(handle));
  if (session == nullptr) Fail(kRorUzBadHandle);
  return *session;
}

}  // namespace roruz
