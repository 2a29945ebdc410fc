#pragma once
// The process's live panel objects, in creation order. The request callback finds a driver's
// panel here on the panel library's thread while drivers open and close on theirs, so the list
// has a lock; a request is admitted under it, so that an object that has left the list gets none.

#include <functional>

class OxaDriverC;
class VedAvaviC;

class PanelRegistryC {
 public:
  void Add(VedAvaviC* panel);
  void Remove(VedAvaviC* panel);
  // Runs `admit` on the first panel of the driver, under the list's lock; null when none.
  VedAvaviC* FindAndAdmit(const void* driver, const std::function<bool(VedAvaviC&)>& admit, bool& admitted);
};

PanelRegistryC& PanelRegistry();
// A panel is being created somewhere in the process (its requests of type 6 wait).
bool IsPanelBeingCreated();
