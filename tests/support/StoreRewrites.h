#pragma once
// Counts the rewrites of the user's registry store: each renames a file of a name of its own onto it.

#include <sys/inotify.h>
#include <unistd.h>

#include <string_view>

#include "platform/folders/Folders.h"

namespace m470test {

class StoreRewrites {
 public:
  StoreRewrites() : m_Fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_Fd >= 0) inotify_add_watch(m_Fd, platform::folders::RegistryDir().c_str(), IN_MOVED_FROM);
  }
  ~StoreRewrites() {
    if (m_Fd >= 0) close(m_Fd);
  }
  StoreRewrites(const StoreRewrites&) = delete;
  StoreRewrites& operator=(const StoreRewrites&) = delete;

  bool Watching() const { return m_Fd >= 0; }
  // The rewrites since the last call.
  int Count() {
    int n = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(m_Fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string_view(event->name).starts_with("HKEY_CURRENT_USER.")) ++n;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return n;
  }

 private:
  int m_Fd;
};

}  // namespace m470test
