#pragma once
// The driver that DivOrod builds until the maker's driver exists: the framework with its standard
// tags and the M-470's capability set, so that an application sees this model's offer. Its device
// part is the framework's simulated connection "None"; a page start answers that the feeder is
// empty.

#include "framework/driver/SDKDriverBaseC.h"
#include "framework/stdtags/SDKStdTagSet.h"

class StandInDriverC final : public SDKDriverBaseC {
 public:
  StandInDriverC();
  ~StandInDriverC() override;

  const char* GetStringResource(uint32_t id) const override;
  const SDKCapsEntry* GetCapabilities() const override;

 private:
  SDKStdTagSet m_Tags;
};
