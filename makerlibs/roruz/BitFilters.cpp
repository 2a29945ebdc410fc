// The 1-bit filters: BinFilter (smoothing, dot erase, pinhole fill, thin-line bridging) and
// EraseDot (specks up to 3 x 3), band by band (see RorUz.h).
//
// Method: the run keeps the last 2 x reach + 1 input lines, with ink as set bits and a byte of
// paper on either side, and writes an output line once the lines `reach` below it have come (or
// the page has ended: lines past the end are paper). Every rule is a bitwise expression of a line
// and its shifted neighbours, eight pixels to a byte, so a line costs a few operations per byte.
// The run's buffers are made once and kept for every page that follows.

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "makerlibs/roruz/ExportGuard.h"
#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/Handles.h"
#include "makerlibs/roruz/ImageRows.h"
#include "makerlibs/roruz/RorUz.h"

namespace roruz {

namespace {

enum class Phase { Start, Cont, End, Whole };

constexpr uint32_t kBinFilterReach = 1;
constexpr uint32_t kEraseDotReach = 3;

// Pixel x - k (West) or x + k (East) of a line, lined up under pixel x; bits run from the most
// significant one. p points at byte i of a line with paper bytes on either side.
inline uint8_t West(const uint8_t* p, int k) { return static_cast<uint8_t>((p[0] >> k) | (p[-1] << (8 - k))); }
inline uint8_t East(const uint8_t* p, int k) { return static_cast<uint8_t>((p[0] << k) | (p[1] >> (8 - k))); }

class BitRun : public Session {
 public:
  void Begin(uint32_t width, uint32_t reach) {
    m_Width = width;
    m_Bytes = (width + 7) / 8;
    m_Stride = m_Bytes + 2;
    m_Reach = reach;
    m_Slots = 2 * reach + 1;
    // assign keeps the capacity of a page before: no memory is taken once the widest page came.
    m_Ring.assign(size_t{m_Stride} * m_Slots, 0);
    m_Paper.assign(m_Stride, 0);
    m_Scratch.assign(size_t{m_Stride} * 4, 0);
    m_Received = m_Emitted = 0;
    m_Open = true;
    for (int64_t& r : m_QuietOf) r = INT64_MIN;
  }
  void Close() { m_Open = false; }
  bool Open() const { return m_Open; }
  uint32_t Width() const { return m_Width; }
  uint32_t Bytes() const { return m_Bytes; }
  uint64_t Received() const { return m_Received; }
  uint64_t Emitted() const { return m_Emitted; }
  uint8_t LastMask() const { return static_cast<uint8_t>(m_Width % 8 ? 0xFF << (8 - m_Width % 8) : 0xFF); }

  void Push(const uint8_t* line, bool inkIsSet) {
    uint8_t* slot = m_Ring.data() + size_t{m_Stride} * (m_Received % m_Slots) + 1;
    if (inkIsSet) {
      std::memcpy(slot, line, m_Bytes);
    } else {
      for (uint32_t i = 0; i < m_Bytes; ++i) slot[i] = static_cast<uint8_t>(~line[i]);
    }
    slot[m_Bytes - 1] &= LastMask();
    ++m_Received;
  }
  // Line y of the page (its first byte); paper outside the lines received.
  const uint8_t* Line(int64_t y) const {
    if (y < 0 || static_cast<uint64_t>(y) >= m_Received) return m_Paper.data() + 1;
    return m_Ring.data() + size_t{m_Stride} * (static_cast<uint64_t>(y) % m_Slots) + 1;
  }
  // Scratch line k (0..3), paper on either side.
  uint8_t* Scratch(int k) { return m_Scratch.data() + size_t{m_Stride} * k + 1; }
  uint64_t NextOut() { return m_Emitted++; }
  // The scratch line that keeps EraseDot's quiet centres of line r (lines r - 1 .. r + 1 are in
  // use at once); `known` tells whether it holds them already. A line's centres are final once
  // they are first needed: the input lines they read have all come by then.
  uint8_t* QuietLine(int64_t r, bool& known) {
    const int k = static_cast<int>(((r % 3) + 3) % 3);
    known = m_QuietOf[k] == r;
    m_QuietOf[k] = r;
    return Scratch(k);
  }

 private:
  uint32_t m_Width = 0, m_Bytes = 0, m_Stride = 0, m_Reach = 0, m_Slots = 1;
  std::vector<uint8_t> m_Ring, m_Paper, m_Scratch;
  uint64_t m_Received = 0, m_Emitted = 0;
  bool m_Open = false;
  int64_t m_QuietOf[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
};

void BinFilterLine(BitRun& run, uint64_t y, int32_t mode, uint8_t* out) {
  const uint8_t* a = run.Line(static_cast<int64_t>(y) - 1);
  const uint8_t* b = run.Line(static_cast<int64_t>(y));
  const uint8_t* c = run.Line(static_cast<int64_t>(y) + 1);
  const bool smooth = mode & kBinFilterSmooth, dots = mode & kBinFilterDotErase;
  const bool pinholes = mode & kBinFilterPinholeFill, thin = mode & kBinFilterThinLine;
  for (uint32_t i = 0; i < run.Bytes(); ++i) {
    const uint32_t x = b[i], n = a[i], s = c[i];
    const uint32_t w = West(b + i, 1), e = East(b + i, 1);
    const uint32_t nw = West(a + i, 1), ne = East(a + i, 1), sw = West(c + i, 1), se = East(c + i, 1);
    uint32_t set = 0, clear = 0;
    if (smooth) {
      set |= ~x & ((n & s & (e | w)) | (e & w & (n | s)));
      clear |= x & ((s & ~n & ~e & ~w & ~ne & ~nw) | (n & ~s & ~e & ~w & ~se & ~sw) |
                    (e & ~w & ~n & ~s & ~nw & ~sw) | (w & ~e & ~n & ~s & ~ne & ~se));
    }
    if (dots) clear |= x & ~(n | s | e | w | ne | nw | se | sw);
    if (pinholes) set |= ~x & n & s & e & w;
    if (thin) set |= ~x & ((e & w) | (n & s));
    out[i] = static_cast<uint8_t>((x & ~clear) | set);
  }
}

// Ink within two pixels along the line (k = 0: the pixel too; k = 2: only the pixels two away).
void Spread(const uint8_t* p, uint8_t* out, uint32_t bytes, bool near) {
  for (uint32_t i = 0; i < bytes; ++i) {
    uint32_t v = West(p + i, 2) | East(p + i, 2);
    if (near) v |= p[i] | West(p + i, 1) | East(p + i, 1);
    out[i] = static_cast<uint8_t>(v);
  }
}

// Centres whose 5 x 5 ring holds no ink, for line r.
void QuietCentres(BitRun& run, int64_t r, uint8_t* out) {
  const uint32_t bytes = run.Bytes();
  uint8_t* far = run.Scratch(3);
  std::memset(out, 0, bytes);
  Spread(run.Line(r - 2), far, bytes, true);
  for (uint32_t i = 0; i < bytes; ++i) out[i] |= far[i];
  Spread(run.Line(r + 2), far, bytes, true);
  for (uint32_t i = 0; i < bytes; ++i) out[i] |= far[i];
  for (int64_t k = -1; k <= 1; ++k) {
    Spread(run.Line(r + k), far, bytes, false);
    for (uint32_t i = 0; i < bytes; ++i) out[i] |= far[i];
  }
  for (uint32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  out[bytes - 1] &= run.LastMask();
}

void EraseDotLine(BitRun& run, uint64_t y, uint8_t* out) {
  const uint32_t bytes = run.Bytes();
  const int64_t r = static_cast<int64_t>(y);
  const uint8_t* quiet[3];
  for (int k = 0; k < 3; ++k) {
    bool known = false;
    uint8_t* line = run.QuietLine(r - 1 + k, known);
    if (!known) QuietCentres(run, r - 1 + k, line);
    quiet[k] = line;
  }
  const uint8_t* x = run.Line(r);
  for (uint32_t i = 0; i < bytes; ++i) {
    uint32_t g = 0;
    for (const uint8_t* q : quiet) g |= q[i] | West(q + i, 1) | East(q + i, 1);
    out[i] = static_cast<uint8_t>(x[i] & ~g);
  }
}

template <class LineFn>
int32_t RunPhase(RorUzImageInfo* dst, const RorUzImageInfo* src, uintptr_t& handle, bool inkIsSet, Phase phase,
                 uint32_t reach, LineFn&& line) {
  const ImageRows in(src, RowFormat::Bits1);
  const bool begins = phase == Phase::Start || phase == Phase::Whole;
  const bool ends = phase == Phase::End || phase == Phase::Whole;
  if (handle == 0) handle = OpenSession(std::make_unique<BitRun>());
  BitRun& run = SessionOf<BitRun>(handle);
  const uint32_t width = src->Width;
  if (!begins && (!run.Open() || (in.Height() != 0 && in.Width() != run.Width()))) Fail(kRorUzBadPhase);
  if (width == 0 && begins) Fail(kRorUzBadImage);
  const uint64_t received = (begins ? 0 : run.Received()) + in.Height();
  const uint64_t emitted = begins ? 0 : run.Emitted();
  const uint64_t ready = ends ? received : (received > reach ? received - reach : 0);
  const uint64_t count = ready > emitted ? ready - emitted : 0;
  if (count > static_cast<uint64_t>(INT32_MAX)) Fail(kRorUzBadImage);
  if (dst == nullptr || dst->Image == nullptr) {
    if (dst != nullptr) {
      if (dst->StructSize != sizeof(RorUzImageInfo)) Fail(kRorUzBadImage);
      dst->Height = static_cast<uint32_t>(count);
    }
    return static_cast<int32_t>(count);
  }
  const ImageRows out(dst, RowFormat::Bits1);
  if (count > out.Height() || (count > 0 && out.Width() != width)) Fail(kRorUzBadImage);
  if (begins) run.Begin(width, reach);
  const uint32_t bytes = run.Bytes();
  uint8_t* result = nullptr;
  uint32_t written = 0;
  auto emit = [&] {
    const uint64_t y = run.NextOut();
    result = out.Row(written++);
    line(run, y, result);
    if (!inkIsSet) {
      for (uint32_t i = 0; i < bytes; ++i) result[i] = static_cast<uint8_t>(~result[i]);
    }
    result[bytes - 1] &= run.LastMask();
  };
  for (uint32_t y = 0; y < in.Height(); ++y) {
    run.Push(in.Row(y), inkIsSet);
    while (run.Emitted() + reach < run.Received()) emit();
  }
  if (ends) {
    while (run.Emitted() < run.Received()) emit();
    run.Close();
  }
  dst->Height = written;
  return static_cast<int32_t>(written);
}

template <class Block>
Block& CheckedBlock(Block* block) {
  if (block == nullptr || block->Size != sizeof(Block)) Fail(kRorUzBadRecord);
  return *block;
}

int32_t BinFilterPhase(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzBinFilterBlock* block, Phase phase) {
  int32_t lines = 0;
  const int32_t code = GuardExport([&] {
    RorUzBinFilterBlock& b = CheckedBlock(block);
    const int32_t mode = b.Mode;
    lines = RunPhase(dst, src, b.Handle, b.WhiteIsZero != 0, phase, kBinFilterReach,
                     [mode](BitRun& run, uint64_t y, uint8_t* out) { BinFilterLine(run, y, mode, out); });
  });
  return code == kRorUzOk ? lines : code;
}

int32_t EraseDotPhase(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEraseDotBlock* block, Phase phase) {
  int32_t lines = 0;
  const int32_t code = GuardExport([&] {
    RorUzEraseDotBlock& b = CheckedBlock(block);
    lines = RunPhase(dst, src, b.Handle, b.WhiteIsZero != 0, phase, kEraseDotReach,
                     [](BitRun& run, uint64_t y, uint8_t* out) { EraseDotLine(run, y, out); });
  });
  return code == kRorUzOk ? lines : code;
}

template <class Block>
int32_t ReleaseRun(Block* block) {
  return GuardExport([&] {
    Block& b = CheckedBlock(block);
    if (b.Handle != 0 && !CloseSession(b.Handle)) Fail(kRorUzBadHandle);
    b.Handle = 0;
  });
}

}  // namespace

}  // namespace roruz

using namespace roruz;

RORUZ_EXPORT int32_t BinFilterStart(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBinFilterBlock* b) {
  return BinFilterPhase(d, s, b, Phase::Start);
}
RORUZ_EXPORT int32_t BinFilterCont(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBinFilterBlock* b) {
  return BinFilterPhase(d, s, b, Phase::Cont);
}
RORUZ_EXPORT int32_t BinFilterEnd(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBinFilterBlock* b) {
  return BinFilterPhase(d, s, b, Phase::End);
}
RORUZ_EXPORT int32_t BinFilter(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBinFilterBlock* b) {
  return BinFilterPhase(d, s, b, Phase::Whole);
}
RORUZ_EXPORT int32_t ReleaseBinFilterHandle(RorUzBinFilterBlock* b) { return ReleaseRun(b); }

RORUZ_EXPORT int32_t EraseDotStart(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzEraseDotBlock* b) {
  return EraseDotPhase(d, s, b, Phase::Start);
}
RORUZ_EXPORT int32_t EraseDotCont(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzEraseDotBlock* b) {
  return EraseDotPhase(d, s, b, Phase::Cont);
}
RORUZ_EXPORT int32_t EraseDotEnd(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzEraseDotBlock* b) {
  return EraseDotPhase(d, s, b, Phase::End);
}
RORUZ_EXPORT int32_t EraseDot(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzEraseDotBlock* b) {
  return EraseDotPhase(d, s, b, Phase::Whole);
}
RORUZ_EXPORT int32_t ReleaseEraseDotHandle(RorUzEraseDotBlock* b) { return ReleaseRun(b); }
