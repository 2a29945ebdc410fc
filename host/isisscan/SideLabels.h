#pragma once
// The sheet and side a page file is labelled with. The driver passes down, with each page, the side
// it delivered (LastPageSide: 0 front, 1 back) and the feed count of that side's sheet
// (TagFeedCount, counted since the driver started): with blank sides skipped, neither follows from
// the page's place in the batch. Without the feed count a front, or a back after a back, starts a
// sheet; without either the pages alternate front and back (two-sided) or are all fronts.

#include <cstdint>
#include <optional>

namespace isisscan {

struct SideLabel {
  uint32_t sheet = 0;  // 1 for the batch's first sheet
  bool back = false;
};

class SideLabels {
 public:
  // `feedBase`: the driver's feed count before the batch's first sheet.
  SideLabels(bool duplex, int32_t feedBase) : m_Duplex(duplex), m_FeedBase(feedBase) {}

  // The label of the batch's next page, from what the driver passed down with it.
  SideLabel Next(std::optional<int32_t> side, std::optional<int32_t> feedCount);

 private:
  bool m_Duplex;
  int32_t m_FeedBase;
  uint32_t m_Pages = 0;
  SideLabel m_Last;
};

}  // namespace isisscan
