#pragma once
// Edge emphasis: an unsharp mask over the four neighbours of each sample,
//   out = in + strength x (4 in - left - right - above - below) / 256,
// rounded and held to 0..255, per sample (colour pixels side by side: each channel against its own
// neighbours). strength = the record's Intensity (1..255); a colour page's Intensity carries the
// bias kEdgeColorBias, which is taken off again. Lines past the page's ends and columns past a
// line's ends repeat the end ones. A line needs the one below, so a run holds one line back until
// its finish call.
//
// A run: CreateEdgeFuncHandle (colour pages) or EdgeFuncStartEx opens it, EdgeFuncContEx feeds
// pieces, EdgeFuncFinishEx gives back the held line after the last piece's lines and closes it;
// EdgeFuncEx does a whole page in one call.

#include "makerlibs/roruz/RorUz.h"

namespace roruz {

enum class EdgeCall : uint8_t { Start, Continue, Finish, Whole };

void CreateEdgeRun(RorUzEdgeRecord& record);
void EmphasizeEdges(EdgeCall call, RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEdgeRecord& record);
void ReleaseEdgeRun(RorUzEdgeRecord& record);

}  // namespace roruz
