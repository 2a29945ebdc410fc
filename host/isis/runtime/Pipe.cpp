// Instances and the pipe: per-instance start and end, messages to an instance and to the next
// module after it.

#include <mutex>
#include <unordered_map>

#include "host/isis/runtime/Dv1.h"
#include "host/isis/runtime/Internal.h"

namespace {

struct Links {
  IsisMessageFunc module = nullptr;  // what Dv1ModuleMessage calls
  IsisMessageFunc next = nullptr;    // what Dv1PassDown calls
  // Passed to next in place of the sender's own instance; kept null while next is null.
  void* nextInstance = nullptr;
};

std::mutex g_mutex;
std::unordered_map<void*, Links> g_links;
int32_t g_instances = 0;

// Modules are called without the lock held: they may well call back into the runtime.
Links Find(void* instance) {
  // Returns a copy taken under the lock, so a concurrent change to the table cannot invalidate it.
  // A function just replaced or forgotten may therefore still get one last call.
  std::lock_guard lock(g_mutex);
  const auto it = g_links.find(instance);
  return it == g_links.end() ? Links{} : it->second;
}

// Call with g_mutex held, and do not use the iterator afterwards, since its entry may be gone.
void DropIfEmpty(std::unordered_map<void*, Links>::iterator it) {
  if (!it->second.module && !it->second.next) g_links.erase(it);
}

}  // namespace

DV1_EXPORT int32_t Dv1InitInstance(void) {
  std::lock_guard lock(g_mutex);
  ++g_instances;
  return 0;
}

DV1_EXPORT int32_t Dv1EndInstance(void) {
  std::lock_guard lock(g_mutex);
  // An end without a matching start is refused, which keeps the count from going below zero.
  if (g_instances == 0) return DV1_ERR_BAD_ARGUMENT;
  --g_instances;
  return 0;
}

DV1_EXPORT int32_t Dv1PassDown(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2) {
  const Links links = Find(instance);
  // The end of the chain counts as success, while Dv1ModuleMessage reports an error when no module
  // is set.
  if (!links.next) return 0;
  return links.next(links.nextInstance, message, arg1, arg2);
}

DV1_EXPORT int32_t Dv1ModuleMessage(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2) {
  const Links links = Find(instance);
  if (!links.module) return DV1_ERR_BAD_ARGUMENT;
  return links.module(instance, message, arg1, arg2);
}

DV1_EXPORT void Dv1HostSetModule(void* instance, IsisMessageFunc function) {
  std::lock_guard lock(g_mutex);
  // An existing entry is kept, so its next link survives. A null function for an unknown instance
  // creates an entry that DropIfEmpty removes at once.
  const auto it = g_links.try_emplace(instance).first;
  it->second.module = function;
  DropIfEmpty(it);
}

DV1_EXPORT void Dv1HostSetNext(void* instance, IsisMessageFunc function, void* nextInstance) {
  std::lock_guard lock(g_mutex);
  const auto it = g_links.try_emplace(instance).first;
  it->second.next = function;
  it->second.nextInstance = function ? nextInstance : nullptr;
  DropIfEmpty(it);
}

// Drops both links together; the instance count is separate and does not change.
DV1_EXPORT void Dv1HostForget(void* instance) {
  std::lock_guard lock(g_mutex);
  g_links.erase(instance);
}

DV1_EXPORT int32_t Dv1HostInstanceCount(void) {
  std::lock_guard lock(g_mutex);
  return g_instances;
}

namespace dv1 {
void ResetPipe() {
  std::lock_guard lock(g_mutex);
  g_links.clear();
  g_instances = 0;
}
}  // namespace dv1
