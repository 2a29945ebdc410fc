#pragma once
// The first stage of the scan queue chain: page skip and holding.
//
// A window start and the items after it are held until the window's first data item and then
// released in order, so that a window cut short by an error before any data never reaches the
// application: the error throws the held items away. Tag 30781 = 1 discards the current page up
// to and including the next next-page item; each discarded window done gives its page slot back.
//
// The chain, innermost first: SDKScanQueueC > SDKDeferErrorQueueC > SDKThresholdQueueC >
// SDKFixLineOrderQueueC > SDKFixPhotometricQueueC > SDKFixPackQueueC > SDKFixMirrorQueueC >
// SDKConvert8to4C > SDKFixPaletteQueueC > SDKFixJPEGQueueC. Producers Put into the chain (the
// scan queue's Put); Get on the outermost class takes through every stage, and each stage
// rewrites what it takes on the way out. Stages keep their state unlocked: one taker at a time.

#include "framework/datapath/DataPathItems.h"
#include "framework/queue/SDKScanQueueC.h"

class SDKDeferErrorQueueC : public SDKScanQueueC {
 public:
  std::unique_ptr<SDKMsgC> Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) override;

  bool IsHolding() const { return m_Holding; }
  bool IsDiscarding() const { return m_Discard; }

 private:
  // An item that is neither held nor discarded is returned.
  std::unique_ptr<SDKMsgC> HoldOrPass(std::unique_ptr<SDKMsgC> item);

  datapath::ReadyQueue m_Ready;
  bool m_Holding = false;
  bool m_Discard = false;
};
