/*
 * Keeps two separate name-to-function maps, one for hooks and named functions and one for
 * owner-draw functions, behind a single mutex. Registering changes a map under the lock; a find
 * copies the pointer out and releases the lock, so a callback runs unlocked and may itself
 * register or look up names. Names are compared exactly, case included.
 */
#include "framework/dialogs/SDKNamedHooks.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, SDKNamedHookFunc> hooks;
  std::map<std::string, SDKOwnerDrawFunc> ownerDraw;
};

// Built on first use: registrars run during static initialisation in any order.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

SDKNamedHookFunc Lookup(const std::string& name) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto it = registry.hooks.find(name);
  return it == registry.hooks.end() ? nullptr : it->second;
}

}  // namespace

void SDKRegisterNamedHook(const char* name, SDKNamedHookFunc function) {
  if (!name || !*name) return;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (function) {
    registry.hooks[name] = function;
  } else {
    registry.hooks.erase(name);
  }
}

SDKNamedHookFunc SDKFindNamedHook(const char* name, const char* suffix, bool joined) {
  if (!name || !*name || !suffix || !*suffix) return nullptr;
  // The name "PROFILE_NEW" with the suffix "exit", joined, gives "PROFILE_NEW_exit" and then
  // "_PROFILE_NEW_exit@8"; the plain form wins when both are registered.
  const std::string plain = std::string(name) + (joined ? "_" : "") + suffix;
  if (SDKNamedHookFunc hook = Lookup(plain)) return hook;
  return Lookup("_" + plain + "@8");
}

SDKNamedHookFunc SDKFindNamedFunction(const char* name) {
  if (!name || !*name) return nullptr;
  if (SDKNamedHookFunc function = Lookup(name)) return function;
  return Lookup("_" + std::string(name) + "@8");
}

int32_t SDKCallNamedHook(const char* name, const char* suffix, SDKDriverBaseC* driver, platform::ui::HWND window,
                         bool joined) {
  const SDKNamedHookFunc hook = SDKFindNamedHook(name, suffix, joined);
  // A result of 0 means either that no hook is registered or that the hook itself returned 0; a
  // caller that must tell them apart needs SDKFindNamedHook.
  return hook ? hook(driver, window) : 0;
}

void SDKRegisterOwnerDrawFunction(const char* name, SDKOwnerDrawFunc function) {
  if (!name || !*name) return;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (function) {
    registry.ownerDraw[name] = function;
  } else {
    registry.ownerDraw.erase(name);
  }
}

SDKOwnerDrawFunc SDKFindOwnerDrawFunction(const char* name) {
  if (!name || !*name) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto it = registry.ownerDraw.find(name);
  return it == registry.ownerDraw.end() ? nullptr : it->second;
}
