#pragma once
// The process's live driver objects: each driver adds itself when it is made and removes itself
// when it goes. The keep-alive timer's thread finds a driver by its timer id, so the list is locked.

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/timer/Timer.h"

class OxaDriverC;

class DriverListC {
 public:
  DriverListC() = default;
  DriverListC(const DriverListC&) = delete;
  DriverListC& operator=(const DriverListC&) = delete;

  // At the tail.
  void Add(OxaDriverC* driver);
  // A driver that is not in the list changes nothing. The number of drivers left.
  int32_t Remove(OxaDriverC* driver);
  // The first driver whose member block holds the timer id, or null.
  OxaDriverC* FindByTimerId(platform::TimerId id) const;
  int32_t Count() const;

  // The process's list.
  static DriverListC& Instance();

 private:
  mutable std::mutex m_Lock;
  std::vector<OxaDriverC*> m_Drivers;  // in the order they were added
};
