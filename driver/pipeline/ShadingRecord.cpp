// The page's shading table set as the shading stage reads it.
#include "driver/pipeline/ShadingRecord.h"

#include "driver/core/TableSets.h"

// The view copies table pointers index by index, so both structures must have the same number of
// tables.
static_assert(ShadingRecord::kTables == ShadingTableSet::kTables);

ShadingRecord ShadingRecordView(const ShadingTableSet& set) {
  ShadingRecord view;
  for (int32_t k = 0; k < ShadingRecord::kTables; ++k) {
    view.Tables[k] = reinterpret_cast<const uint8_t*>(set.Tables[k].get());
  }
  // The entry count doubles as the byte length of one side's line: 5000 16-bit entries are two
  // 5000-byte lines. A negative count becomes zero.
  view.LineBytes = set.Entries > 0 ? set.Entries : 0;
  view.Resolution = {set.Value1, set.Value2};
  return view;
}

const ShadingRecord* PageShading(const TIP& tip, ShadingRecord& view) {
  if (!tip.FrontBackShadingPointer) return nullptr;
  view = ShadingRecordView(*static_cast<const ShadingTableSet*>(tip.FrontBackShadingPointer));
  return &view;
}
