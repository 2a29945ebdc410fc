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
  bool IsManualReset() const { return m_manual; }

 protected:
  bool ReadyLocked() const override { return m_set; }
  void TakeLocked() override;

 private:
  const bool m_manual;
  bool m_set;
};

}  // namespace platform
