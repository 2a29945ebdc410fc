/*
 * Filters a page across and then down as its pieces arrive. Each source line is resampled across
 * into a ring of 16-bit lines; a destination line is the weighted sum of the ring lines under its
 * tent, written once the last of them is in. The session opened in the start phase keeps the ring
 * and the line counts under record.Handle, so pieces must come in page order. The first piece with
 * lines fixes the width and samples per pixel; the last one writes what is still due.
 */
#include "makerlibs/roruz/Moire.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/Handles.h"
#include "makerlibs/roruz/ImageAccess.h"
#include "makerlibs/roruz/ImageRows.h"

namespace roruz {

namespace {

constexpr int32_t kWeightBits = 14;
constexpr uint32_t kMaxRatio = 16;

// The taps of one destination sample: source indexes (clamped to the line or page) and weights
// summing to 1 << kWeightBits.
struct Taps {
  std::vector<uint32_t> index;
  std::vector<uint16_t> weight;
  std::vector<double> raw;  // scratch, kept to spare an allocation per line
};

double HalfWidth(double ratio) { return std::max(1.0, ratio); }

// Taps of destination position p for a source of n samples; ratio = source / destination.
void TapsAt(uint64_t p, double ratio, uint64_t n, Taps& taps) {
  taps.index.clear();
  taps.weight.clear();
  // With p = 0 and ratio = 2 the centre is 0.5 and the half-width 2: taps -1 to 2, raw weights
  // 0.25, 0.75, 0.75, 0.25, stored as 2048, 6144, 6144, 2048, and index -1 becomes 0.
  const double centre = (static_cast<double>(p) + 0.5) * ratio - 0.5;
  const double half = HalfWidth(ratio);
  // The + 1 here and the - 1 below leave out positions exactly on the tent's ends, whose weight is
  // 0; at ratio 1 a single tap remains.
  const int64_t first = static_cast<int64_t>(std::floor(centre - half)) + 1;
  const int64_t last = static_cast<int64_t>(std::ceil(centre + half)) - 1;
  std::vector<double>& w = taps.raw;
  w.clear();
  double total = 0;
  for (int64_t i = first; i <= last; ++i) {
    const double v = std::max(0.0, 1.0 - std::fabs(static_cast<double>(i) - centre) / half);
    w.push_back(v);
    total += v;
  }
  int32_t given = 0;
  size_t biggest = 0;
  for (size_t k = 0; k < w.size(); ++k) {
    const int64_t at = std::clamp<int64_t>(first + static_cast<int64_t>(k), 0, static_cast<int64_t>(n) - 1);
    const auto weight = static_cast<uint16_t>(std::lround(w[k] / total * (1 << kWeightBits)));
    taps.index.push_back(static_cast<uint32_t>(at));
    taps.weight.push_back(weight);
    given += weight;
    if (w[k] > w[biggest]) biggest = k;
  }
  // Rounding each weight may miss 16384 by a little; the largest tap takes the difference, so a
  // flat area keeps its exact level.
  taps.weight[biggest] = static_cast<uint16_t>(taps.weight[biggest] + ((1 << kWeightBits) - given));
}

// The last source line destination line p reads (before clamping to the page).
int64_t LastLineOf(uint64_t p, double ratio) {
  // Must stay the same computation as `last` in TapsAt, or Ready would release a line whose lowest
  // tap has not come in.
  const double centre = (static_cast<double>(p) + 0.5) * ratio - 0.5;
  return static_cast<int64_t>(std::ceil(centre + HalfWidth(ratio))) - 1;
}

class MoireSession : public Session {
 public:
  explicit MoireSession(const RorUzMoireRecord& r)
      : ratioX(static_cast<double>(r.SrcXRes) / r.DstXRes),
        ratioY(static_cast<double>(r.SrcYRes) / r.DstYRes),
        dstYRes(r.DstYRes),
        srcYRes(r.SrcYRes),
        dstWidth(r.DstWidth),
        ringLines(2 * static_cast<uint32_t>(std::ceil(HalfWidth(ratioY))) + 4) {}

  // Taps across, flattened, built for the first piece's width.
  void Prepare(uint32_t width, uint32_t samples) {
    // Runs once per session, since index and weight are appended to. The taps of x are entries
    // start[x] to start[x + 1] - 1, and their indexes count samples, so adding c selects the
    // channel.
    srcWidth = width;
    spp = samples;
    Taps taps;
    start.assign(1, 0);
    for (uint32_t x = 0; x < dstWidth; ++x) {
      TapsAt(x, ratioX, width, taps);
      for (size_t k = 0; k < taps.index.size(); ++k) {
        index.push_back(taps.index[k] * spp);
        weight.push_back(taps.weight[k]);
      }
      start.push_back(static_cast<uint32_t>(index.size()));
    }
    ring.assign(uint64_t{ringLines} * dstWidth * spp, 0);
    sums.assign(uint64_t{dstWidth} * spp, 0);
  }

  uint16_t* RingLine(uint64_t line) { return ring.data() + (line % ringLines) * dstWidth * spp; }

  void FilterAcross(const uint8_t* in, uint16_t* out) const {
    for (uint32_t x = 0; x < dstWidth; ++x) {
      for (uint32_t c = 0; c < spp; ++c) {
        uint32_t sum = 0;
        for (uint32_t k = start[x]; k < start[x + 1]; ++k) sum += uint32_t{weight[k]} * in[index[k] + c];
        // Drops 6 of the 14 weight bits and keeps 8 fraction bits: level 255 becomes 65280, which
        // still fits 16 bits.
        out[x * spp + c] = static_cast<uint16_t>((sum + (1u << (kWeightBits - 9))) >> (kWeightBits - 8));
      }
    }
  }

  // Destination line p from the ring; the page has `lines` source lines so far (all of it at the end).
  void FilterDown(uint64_t p, uint64_t lines, uint8_t* out) {
    TapsAt(p, ratioY, lines, down);
    // The first tap is the oldest line needed; fail rather than read a slot that a later line may
    // have reused.
    if (down.index.front() + uint64_t{ringLines} <= fed) Fail(kRorUzInternal);
    std::fill(sums.begin(), sums.end(), 0);
    const size_t n = sums.size();
    for (size_t k = 0; k < down.index.size(); ++k) {
      const uint16_t* line = RingLine(down.index[k]);
      const uint32_t w = down.weight[k];
      for (size_t i = 0; i < n; ++i) sums[i] += w * line[i];
    }
    // 14 weight bits plus 8 fraction bits. The largest sum, 65280 x 16384, stays below 2^32.
    constexpr int32_t shift = kWeightBits + 8;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(std::min<uint32_t>(255, (sums[i] + (1u << (shift - 1))) >> shift));
  }

  bool Ready(uint64_t p, uint64_t lines) const { return LastLineOf(p, ratioY) < static_cast<int64_t>(lines); }
  uint64_t LinesAtEnd(uint64_t lines) const { return (lines * dstYRes + srcYRes / 2) / srcYRes; }

  // Destination lines out of a call that feeds `count` lines (and ends the page when `last`).
  uint64_t OutOf(uint64_t count, bool last) const {
    // Counts with the same Ready test as Convert's loop but changes nothing, so the room can be
    // checked before a line is written.
    const uint64_t lines = fed + count;
    uint64_t p = emitted;
    while (lines != 0 && Ready(p, lines)) ++p;
    if (last && lines != 0) p = std::max(p, LinesAtEnd(lines));
    return p - emitted;
  }

  uint32_t SavedLines() const {
    const uint64_t due = LinesAtEnd(fed);
    if (due <= emitted) return 0;
    // Two destination lines due at ratio 1.5 ask for 3 + 1 = 4 source lines.
    return static_cast<uint32_t>(std::ceil(static_cast<double>(due - emitted) * ratioY)) + 1;
  }

  // Declared before ringLines, whose initialiser reads ratioY.
  const double ratioX, ratioY;
  const uint32_t dstYRes, srcYRes, dstWidth, ringLines;
  uint32_t srcWidth = 0, spp = 0;
  uint64_t fed = 0, emitted = 0;
  bool ended = false;
  uint32_t released = 0;  // one bit per stage

 private:
  std::vector<uint32_t> start, index;
  std::vector<uint16_t> weight;
  std::vector<uint16_t> ring;
  std::vector<uint32_t> sums;
  Taps down;
};

bool Plausible(const RorUzMoireRecord& r) {
  const auto ratioOk = [](uint32_t a, uint32_t b) {
    // The 64-bit products cannot wrap, and zero is refused before the session divides by it. The
    // limit also bounds the ring: ratio 16 needs 36 lines.
    return a != 0 && b != 0 && a <= kMaxRatio * uint64_t{b} && b <= kMaxRatio * uint64_t{a};
  };
  return ratioOk(r.SrcXRes, r.DstXRes) && ratioOk(r.SrcYRes, r.DstYRes) && r.DstWidth != 0 && r.DstWidth <= kMaxWidth;
}

void CloseMoire(RorUzMoireRecord& record) {
  if (record.Handle != 0 && !CloseSession(record.Handle)) Fail(kRorUzBadHandle);
  record.Handle = 0;
  record.SavedLine2 = 0;
  record.MaskFilterHState = record.MaskFilterVState = record.ResolutionConvertHState =
      record.ResolutionConvertVState = 1;
}

void Convert(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzMoireRecord& record) {
  MoireSession& s = SessionOf<MoireSession>(record.Handle);
  if (s.ended) Fail(kRorUzBadPhase);
  const bool last = record.Phase == kMoireLast || record.Phase == kMoireWholePage;
  const ImageRows in(src, RowFormat::Any8);
  const ImageRows out(dst, RowFormat::Any8);
  uint32_t lines = in.Height();
  // The padding is as long as the SavedLine2 the previous call left; min keeps a shorter piece
  // from wrapping below zero.
  if (record.Phase == kMoireLast) lines -= std::min(lines, record.SavedLine2);
  if (lines != 0) {
    if (s.spp == 0) s.Prepare(in.Width(), in.Spp());
    if (in.Width() != s.srcWidth || in.Spp() != s.spp) Fail(kRorUzBadImage);
  }
  const uint64_t produced = s.spp == 0 ? 0 : s.OutOf(lines, last);
  if (produced > out.Height() || (produced != 0 && (out.Width() != s.dstWidth || out.Spp() != s.spp))) {
    Fail(kRorUzBadImage);
  }
  uint32_t written = 0;
  for (uint32_t y = 0; y < lines; ++y) {
    s.FilterAcross(in.Row(y), s.RingLine(s.fed));
    ++s.fed;
    // Runs after every source line because the ring holds only a few; reducing may release no line
    // here, enlarging several.
    while (s.Ready(s.emitted, s.fed)) {
      s.FilterDown(s.emitted, s.fed, out.Row(written++));
      ++s.emitted;
    }
  }
  if (last) {
    // Taps past the last fed line are clamped to it, so the bottom edge repeats.
    for (uint64_t end = s.emitted + (produced - written); s.emitted < end; ++s.emitted) {
      s.FilterDown(s.emitted, s.fed, out.Row(written++));
    }
    s.ended = true;
  }
  dst->Height = written;
  record.SavedLine2 = last ? 0 : s.SavedLines();
}

}  // namespace

void ReduceMoireCall(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzMoireRecord& record) {
  switch (record.Phase) {
    case kMoireStart:
      if (record.Handle != 0) CloseMoire(record);
      if (!Plausible(record)) Fail(kRorUzBadRecord);
      record.Handle = OpenSession(std::make_unique<MoireSession>(record));
      record.SavedLine2 = 0;
      record.MaskFilterHState = record.MaskFilterVState = record.ResolutionConvertHState =
          record.ResolutionConvertVState = 0;
      return;
    case kMoireFirst:
    case kMoireMiddle:
    case kMoireLast:
    case kMoireWholePage:
      Convert(dst, src, record);
      return;
    case kMoireRelease:
      CloseMoire(record);
      return;
    default:
      Fail(kRorUzBadPhase);
  }
}

void ReleaseMoireStage(MoireStage stage, RorUzMoireRecord& record) {
  if (record.Phase != kMoireRelease) Fail(kRorUzBadPhase);
  // Ordered as MoireStage, not as the record's fields, since the stage is the index.
  uint32_t* const states[] = {&record.MaskFilterHState, &record.MaskFilterVState, &record.ResolutionConvertHState,
                              &record.ResolutionConvertVState};
  *states[static_cast<size_t>(stage)] = 1;
  if (record.Handle == 0) return;
  MoireSession& s = SessionOf<MoireSession>(record.Handle);
  // A bit per stage, so releasing one twice does not count for another.
  s.released |= 1u << static_cast<uint32_t>(stage);
  if (s.released == 0xF) CloseMoire(record);
}

}  // namespace roruz
