#pragma once
// Counting semaphore as Windows has it: a wait takes one count, Release gives counts back but never
// beyond the maximum.

#include <memory>

#include "platform/sync/Waitable.h"

namespace platform {

class Semaphore final : public Waitable {
 public:
  // Throws std::invalid_argument unless 0 <= initial <= maximum and maximum > 0.
  Semaphore(LONG initial, LONG maximum);

  // For places that share one semaphore between owners (a duplicated handle): null on bad counts.
  static std::shared_ptr<Semaphore> Create(LONG initial, LONG maximum);

  // Adds count (> 0). Fails, changing nothing, when count is not positive or the result would exceed
  // the maximum. previous (optional) receives the count before the release on success.
  bool Release(LONG count = 1, LONG* previous = nullptr);

  LONG Count() const;
  LONG Maximum() const { return m_Maximum; }

 protected:
  bool ReadyLocked() const override { return m_Count > 0; }
  void TakeLocked() override { --m_Count; }

 private:
  LONG m_Count;
  const LONG m_Maximum;
};

}  // namespace platform
