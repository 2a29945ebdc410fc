/*
 * Keeps the live sessions in one mutex-guarded map, keyed by the handle numbers given out.
 */
#include "makerlibs/roruz/Handles.h"

#include <map>
#include <mutex>

namespace roruz {

namespace {

struct Table {
  std::mutex lock;
  std::map<uintptr_t, std::unique_ptr<Session>> sessions;
  uintptr_t next = 0x52550001;  // never 0, never reused
};

// Built on first use; C++ makes that initialisation happen once even when threads race.
Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

uintptr_t OpenSession(std::unique_ptr<Session> session) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  const uintptr_t handle = t.next;
  t.next += 2;
  t.sessions.emplace(handle, std::move(session));
  return handle;
}

// The lock ends with the return, so the pointer holds only while no other thread closes the
// handle.
Session* FindSession(uintptr_t handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.sessions.find(handle);
  return it == t.sessions.end() ? nullptr : it->second.get();
}

bool CloseSession(uintptr_t handle) {
  // Declared before the guard and so destroyed after it: the session's destructor runs with the
  // table unlocked.
  std::unique_ptr<Session> gone;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.sessions.find(handle);
  if (it == t.sessions.end()) return false;
  gone = std::move(it->second);
  t.sessions.erase(it);
  return true;
}

}  // namespace roruz
