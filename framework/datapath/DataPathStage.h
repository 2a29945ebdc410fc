#pragma once
// The Get loop that the reformatting stages share: hand out what the stage holds first, else take
// the next item from the stage below and sort it by its role. The stage (which befriends RunStage)
// supplies its state and what differs:
//   m_Ready, m_Format, m_WindowStarted
//   Decide()                       the window's layout is known: at its first data
//   StartWindow(), EndWindow()     a window starts; a window ends (done or separator)
//   bool TakeTag(tag, value)       true when the stage consumes a tag that is not a format tag
//   bool TakeData(data)            true when the (possibly changed) data item goes on; a stage
//                                  that keeps items declares TakeData(std::unique_ptr<SDKMsgC>&)
//                                  and may move the item out (then answers false)
//   EndScan()                      the scan ended; the ready queue is already empty

#include <memory>

#include "framework/datapath/DataPathItems.h"

namespace datapath {

template <class Stage, class Fetch>
std::unique_ptr<SDKMsgC> RunStage(Stage& stage, Fetch fetch) {
  for (;;) {
    if (!stage.m_Ready.IsEmpty()) return stage.m_Ready.TryGet();
    std::unique_ptr<SDKMsgC> item = fetch();
    if (!item) return nullptr;

    bool passes = true;
    switch (RoleOf(*item)) {
      case ItemRole::kWindowStart:
        stage.StartWindow();
        stage.m_WindowStarted = true;
        break;
      case ItemRole::kWindowDone:
      case ItemRole::kBatchSeparator:
        stage.EndWindow();
        break;
      case ItemRole::kTagLong: {
        const SDKMsgTagLongC* tag = AsTagLong(item.get());
        if (!stage.m_Format.Follow(tag->GetTag(), tag->GetValue())) {
          passes = !stage.TakeTag(tag->GetTag(), tag->GetValue());
        }
        break;
      }
      case ItemRole::kData:
        if (stage.m_WindowStarted) {
          stage.m_WindowStarted = false;
          stage.Decide();
        }
        if constexpr (requires { stage.TakeData(item); }) {
          passes = stage.TakeData(item);
        } else {
          passes = stage.TakeData(*SDKMsgAsData(item.get()));
        }
        break;
      case ItemRole::kEnd:
        stage.m_Ready.Clear();
        stage.EndScan();
        break;
      case ItemRole::kOther:
        break;
    }
    if (!passes) continue;
    if (stage.m_Ready.IsEmpty()) return item;
    stage.m_Ready.Put(std::move(item));
  }
}

}  // namespace datapath
