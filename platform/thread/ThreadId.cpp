/*
 * Asks the kernel once per thread and keeps the id thread-local.
 */
#include "platform/thread/ThreadId.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

DWORD CurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

}  // namespace platform
