// Merging the windows of a page into its heaviest image.
#include "driver/core/HeavyImage.h"

#include <algorithm>

#include "driver/core/TraceLog.h"

namespace {

// Colour settings of one side of the page. The flag is separate because a present setting may have
// the value 0.
struct Side {
  bool present;
  int32_t combination;
};

// Packs both settings into one number so that a single comparison covers them: drop-out 1 with
// emphasis 2 gives 1 | 2 << 4 = 33. A setting not marked valid counts as 0.
Side FrontOf(const HEAVY_IMAGE& r) {
  return {r.dropOutFrontValid != 0 || r.emphasisFrontValid != 0,
          (r.dropOutFrontValid ? r.lDropOutFront : 0) | (r.emphasisFrontValid ? r.lColorEmphasisFront : 0) << 4};
}
Side BackOf(const HEAVY_IMAGE& r) {
  return {r.dropOutBackValid != 0 || r.emphasisBackValid != 0,
          (r.dropOutBackValid ? r.lDropOutBack : 0) | (r.emphasisBackValid ? r.lColorEmphasisBack : 0) << 4};
}

// The unmergeable combination conflicts on its own, whatever the other record holds. Otherwise
// both records must have the side present and differ; a side present in just one of them is no
// conflict.
bool Conflicts(const Side& a, const Side& b) {
  if (a.present && a.combination == kUnmergeableCombination) return true;
  if (b.present && b.combination == kUnmergeableCombination) return true;
  return a.present && b.present && a.combination != b.combination;
}

// Converts a length between resolutions, dropping the fraction: 100 dots at 200 dpi become 150 at
// 300 dpi. The product is formed in 64 bits so it cannot overflow. An unset source resolution
// returns the value unscaled.
int64_t Scale(int32_t value, int32_t to, int32_t from) {
  return from > 0 ? int64_t{value} * to / from : value;
}

// A larger of two optional values.
void TakeLarger(int32_t aValid, int32_t aValue, int32_t bValid, int32_t bValue, int32_t& valid, int32_t& value) {
  // A value not marked valid is ignored even if it is the larger. With neither valid, the output
  // keeps what it held.
  if (aValid && bValid) value = std::max(aValue, bValue);
  else if (aValid) value = aValue;
  else if (bValid) value = bValue;
  valid = (aValid || bValid) ? 1 : 0;
}

}  // namespace

void MergeHeavyImages(const HEAVY_IMAGE& a, const HEAVY_IMAGE& b, HEAVY_IMAGE& result) {
  // Built apart from the arguments, because result may be a or b and both are still read until the
  // end.
  HEAVY_IMAGE out;
  out.valid = (a.valid || b.valid) ? 1 : 0;
  out.lBps = std::max(a.lBps, b.lBps);
  out.lSpp = std::max(a.lSpp, b.lSpp);
  out.lXResolution = std::max(a.lXResolution, b.lXResolution);
  out.lYResolution = std::max(a.lYResolution, b.lYResolution);

  // A conflict on either side replaces the maxima above with full colour and leaves the drop-out
  // and emphasis fields of the merged record unset.
  if (Conflicts(FrontOf(a), FrontOf(b)) || Conflicts(BackOf(a), BackOf(b))) {
    out.lBps = 8;
    out.lSpp = 3;
  } else {
    // Taking the first valid value loses nothing here: without a conflict, a side present in both
    // records has the same combination in each.
    auto first = [](int32_t aValid, int32_t aValue, int32_t bValid, int32_t bValue, int32_t& valid, int32_t& value) {
      if (aValid) valid = 1, value = aValue;
      else if (bValid) valid = 1, value = bValue;
    };
    first(a.dropOutFrontValid, a.lDropOutFront, b.dropOutFrontValid, b.lDropOutFront, out.dropOutFrontValid,
          out.lDropOutFront);
    first(a.dropOutBackValid, a.lDropOutBack, b.dropOutBackValid, b.lDropOutBack, out.dropOutBackValid,
          out.lDropOutBack);
    first(a.emphasisFrontValid, a.lColorEmphasisFront, b.emphasisFrontValid, b.lColorEmphasisFront,
          out.emphasisFrontValid, out.lColorEmphasisFront);
    first(a.emphasisBackValid, a.lColorEmphasisBack, b.emphasisBackValid, b.lColorEmphasisBack, out.emphasisBackValid,
          out.lColorEmphasisBack);
  }

  // Areas at the merged resolutions; the union of those present.
  bool any = false;
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  for (const HEAVY_IMAGE* r : {&a, &b}) {
    if (!r->positionValid) continue;
    // Each area is brought to the merged resolution before the union, since dots of different
    // resolutions cannot be compared. At 200 dpi, left 100 and width 400 become 150 and 600 at 300
    // dpi, so the right edge is 750. A second area from 200 to 1000 makes the union 150 to 1000,
    // width 850.
    const int64_t l = Scale(r->lXpos, out.lXResolution, r->lXResolution);
    const int64_t t = Scale(r->lYpos, out.lYResolution, r->lYResolution);
    const int64_t rr = l + Scale(r->lWidth, out.lXResolution, r->lXResolution);
    const int64_t bb = t + Scale(r->lHeight, out.lYResolution, r->lYResolution);
    // The first area sets the bounds outright; starting from the zeros would pull left and top to
    // 0 for areas that begin further in.
    if (!any) left = l, top = t, right = rr, bottom = bb;
    left = std::min(left, l), top = std::min(top, t), right = std::max(right, rr), bottom = std::max(bottom, bb);
    any = true;
  }
  out.positionValid = any ? 1 : 0;
  if (any) {
    out.lXpos = static_cast<int32_t>(left);
    out.lYpos = static_cast<int32_t>(top);
    out.lWidth = static_cast<int32_t>(right - left);
    out.lHeight = static_cast<int32_t>(bottom - top);
  }
  TakeLarger(a.ditherValid, a.lDither, b.ditherValid, b.lDither, out.ditherValid, out.lDither);
  TakeLarger(a.aeValid, a.AE_mode, b.aeValid, b.AE_mode, out.aeValid, out.AE_mode);
  result = out;
}

// The test up front spares the walk through the table when tracing is off. The validity flags are
// not in the table, so a traced 0 can also mean a value that was not set.
void TraceHeavyImage(const HEAVY_IMAGE& image) {
  if (!IsTraceLogOn()) return;
  struct Line {
    const char* name;
    int32_t HEAVY_IMAGE::*field;
  };
  static constexpr Line kLines[] = {
      {"lXpos", &HEAVY_IMAGE::lXpos},
      {"lYpos", &HEAVY_IMAGE::lYpos},
      {"lWidth", &HEAVY_IMAGE::lWidth},
      {"lHeight", &HEAVY_IMAGE::lHeight},
      {"lBps", &HEAVY_IMAGE::lBps},
      {"lSpp", &HEAVY_IMAGE::lSpp},
      {"lXResolution", &HEAVY_IMAGE::lXResolution},
      {"lYResolution", &HEAVY_IMAGE::lYResolution},
      {"lDither", &HEAVY_IMAGE::lDither},
      {"lDropOutFront", &HEAVY_IMAGE::lDropOutFront},
      {"lDropOutBack", &HEAVY_IMAGE::lDropOutBack},
      {"lColorEmphasisFront", &HEAVY_IMAGE::lColorEmphasisFront},
      {"lColorEmphasisBack", &HEAVY_IMAGE::lColorEmphasisBack},
      {"AE_mode", &HEAVY_IMAGE::AE_mode},
  };
  // The member pointer picks the field out of the record, so tracing another int32_t field takes
  // just one more table row.
  for (const Line& line : kLines) WriteTraceLogF("lpHeavyImage->%s = %d", line.name, image.*line.field);
}
