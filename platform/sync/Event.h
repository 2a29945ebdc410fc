#pragma once
// Events as Windows has them. A manual-reset event stays set, letting every waiter through, until
// Reset; an auto-reset event lets exactly one waiter through per Set and then resets itself.

#include "platform/sync/Waitable.h"

namespace platform {

enum class EventReset { Manual, Auto };

class Event final : public Waitable {
 public:
  explicit Event(EventReset reset, bool initiallySet = false);

  void Set();
  void Reset();
  // The state without taking it.
  bool IsSet() const;
  bool IsManualReset() const { return m_Manual; }

 protected:
  bool ReadyLocked() const override { return m_Set; }
  void TakeLocked() override;

 private:
  const bool m_Manual;
  bool m_Set;
};

}  // namespace platform
