// The guards of the common driver's scan hooks: each marks its callback in the busy word while its
// body runs (the tag setters on the application's thread read it), traces a thrown code with the
// callback's unit and passes the code on. The bodies live in driver/scan/.
#include "driver/commands/CommandCore.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "framework/SDKErrors.h"

namespace {

// Sets the busy bit for its lifetime.
class BusyMark {
 public:
  BusyMark(std::atomic<uint32_t>& word, uint32_t bit) : m_Word(word), m_Bit(bit) {
    m_Word.fetch_or(m_Bit, std::memory_order_acq_rel);
  }
  ~BusyMark() { m_Word.fetch_and(~m_Bit, std::memory_order_acq_rel); }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  std::atomic<uint32_t>& m_Word;
  const uint32_t m_Bit;
};

template <class Body>
auto Guarded(OxaDriverC& driver, uint32_t bit, const char* unit, int line, Body body) {
  BusyMark mark(driver.Members()->m_Spine.m_CallbackBusy, bit);
  try {
    return body();
  } catch (int32_t code) {
    TraceThrow(unit, line, code);
    throw;
  }
}

}  // namespace

void OxaDriverC::ScanBatchStart(int32_t startMode) {
  Guarded(*this, kBusyBatchStart, "ScanBatchStart", __LINE__, [&] {
    ScanBatchStartBody(startMode);
    return 0;
  });
}

void OxaDriverC::ScanBatchFinish(int32_t startMode) {
  Guarded(*this, kBusyBatchFinish, "ScanBatchFinish", __LINE__, [&] {
    ScanBatchFinishBody(startMode);
    return 0;
  });
}

void OxaDriverC::ScanCancel(int32_t startMode) {
  Guarded(*this, kBusyCancel, "ScanCancel", __LINE__, [&] {
    ScanCancelBody(startMode);
    return 0;
  });
}

void OxaDriverC::ScanStop(int32_t startMode) {
  Guarded(*this, kBusyStop, "ScanStop", __LINE__, [&] {
    ScanStopBody(startMode);
    return 0;
  });
}

void OxaDriverC::ScanPageStart(int32_t startMode) {
  ScanSpineC& s = pM->m_Spine;
  try {
    Guarded(*this, kBusyPageStart, "ScanPageStart", __LINE__, [&] {
      ScanPageStartBody(startMode);
      return 0;
    });
  } catch (int32_t code) {
    s.m_lLastError = code;
    if (code == ZIZ_ERR_CANCEL) ClearFrameworkCancel();
    throw;
  }
}

int32_t OxaDriverC::ScanReadDataFirst(std::unique_ptr<SDKMsgC>&, int32_t startMode) {
  try {
    Guarded(*this, kBusyFirstRead, "ScanReadData", __LINE__, [&] {
      ScanReadFirstData(startMode);
      return 0;
    });
  } catch (int32_t code) {
    return code;
  }
  std::unique_ptr<SDKMsgC> none;
  return ScanReadData(none, startMode);
}

int32_t OxaDriverC::ScanReadData(std::unique_ptr<SDKMsgC>&, int32_t startMode) {
  ScanSpineC& s = pM->m_Spine;
  try {
    ScanReadDataBody(startMode);
    return 0;
  } catch (int32_t code) {
    if (code == ZIZ_ERR_ENDZONE && IsTwainMode() && s.m_TwainSepRequested && !s.m_TwainSepHandled) {
      s.m_TwainSepHandled = true;
      s.m_TwainSepRequested = false;
      HandleBatchSep(0);
    }
    // The end of a side is the normal way out, not an error of the page.
    if (code != ZIZ_ERR_BATCHSEP && code != ZIZ_ERR_ENDZONE) s.m_lLastError = code;
    return code;
  }
}

void OxaDriverC::ScanForwardTags(int32_t startMode) {
  Guarded(*this, kBusyForwardTags, "ScanForwardTags", __LINE__, [&] {
    SDKDriverBaseC::ScanForwardTags(startMode);
    uint32_t state = 0;
    uint32_t state2 = 0;
    BuildScannerState(state, state2, 0, false);
    QueuePageParameters(state, state2);
    return 0;
  });
}

void OxaDriverC::ScanPageFinish(int32_t startMode) {
  Guarded(*this, kBusyPageFinish, "ScanPageFinish", __LINE__, [&] {
    ScanPageFinishBody(startMode);
    return 0;
  });
}
