/*
 * Keeps the latest text for each of two error codes in process-wide strings, which writer and
 * reader share under one mutex.
 */
#include "framework/driver/SDKMissingFile.h"

#include <mutex>

#include "host/isis/IsisAbi.h"

namespace {

std::mutex g_mutex;
std::string g_library;
std::string g_export;

// Call with g_mutex held, and use the pointer only until it is released.
std::string* Slot(int32_t code) {
  if (code == ERR_LIBRARY_MISSING) return &g_library;
  if (code == ERR_EXPORT_MISSING) return &g_export;
  return nullptr;
}

}  // namespace

void SDKNoteMissingFile(int32_t code, std::string_view what) {
  std::lock_guard guard(g_mutex);
  if (std::string* slot = Slot(code)) slot->assign(what);
}

std::string SDKMissingFile(int32_t code) {
  std::lock_guard guard(g_mutex);
  const std::string* slot = Slot(code);
  return slot ? *slot : std::string();
}
