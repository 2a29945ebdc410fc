#pragma once
// One line of the trace log per message that changes hands ("Push", "PushTop", "Pop"). What the line
// shows is taken from the message before it changes hands: once pushed, another thread may pop and
// delete it at any moment.

#include <array>

#include "virtualscan/log/COxaLog.h"
#include "virtualscan/process/Messages.h"

class COxaMsgTrace {
 public:
  // Takes nothing while the log is off.
  explicit COxaMsgTrace(const COxaMsg* msg);
  COxaMsgTrace(const COxaMsgTrace&) = delete;
  COxaMsgTrace& operator=(const COxaMsgTrace&) = delete;

  void Write(const char* direction);

 private:
  bool m_On = false;
  COxaLogMessage m_Msg;
  std::array<uint8_t, COxaRequestSenseData::kSize> m_Sense{};
};
