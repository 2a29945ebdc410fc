// The model's colour lattice: read once per driver object, cells tested against a custom colour,
// lists sent back (see ColorLattice.h).
#include "driver/commands/ColorLattice.h"

#include <memory>
#include <new>
#include <vector>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/ColorMatch.h"
#include "driver/core/ColorSpace.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/dialogs/PixProfileC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "wire/Bytes.h"

namespace {

constexpr const char kUnit[] = "BrskLattice";

// Takes one byte by its bit offset: shift 8 on 0x00BBGGRR gives GG.
uint32_t ByteOf(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

}  // namespace

const EmphasisLimits& GetEmphasisLimits() {
  // Initialised once per process, so a setting changed later has no effect until the library is
  // loaded again. A key that is absent keeps the default from EmphasisLimits.
  static const EmphasisLimits limits = [] {
    EmphasisLimits l;
    const std::string section = SDKGetModuleName();
    l.SaturationMin = PixProfile().GetInt(section.c_str(), "ColorEmphasisSaturationMin", l.SaturationMin);
    l.ValueMax = PixProfile().GetInt(section.c_str(), "ColorEmphasisValueMax", l.ValueMax);
    return l;
  }();
  return limits;
}

const DialogColorLibrary& BrskDriverC::ColorLibrary() const {
  // A library set on this object takes precedence over the shared one.
  return m_ColorLibrary ? *m_ColorLibrary : DialogLibrary();
}

void BrskDriverC::DownloadColorLattice(const LatticeRequest& request) {
  DownloadColorLattice(request.Window, request.DropOut, request.Emphasis, static_cast<uint32_t>(request.Rgb),
                       request.Range);
}

void BrskDriverC::DownloadColorLattice(int32_t window, bool dropOut, bool emphasis, uint32_t colour, int32_t range) {
  // Window 0 or below means the back side; the flag ends up in the Back bit of the send command.
  const bool front = window > 0;
  WindowGuardC guard(*this, window);
  int32_t hue = 0, saturation = 0, value = 0;
  // The conversion comes before the lattice read, so a missing dialog library ends the call before
  // that command goes out. Only the hue is used further on.
  ColorLibrary().RGBtoHSV(colour, hue, saturation, value);
  ReadColorLattice();
  std::vector<uint16_t> codes;
  if (dropOut || emphasis) {
    // Room for 8 x 8 x 8 = 512 codes, so the loops below never reallocate.
    codes.reserve(kLatticeMaxCodes);
    for (int32_t i = 0; i < kLatticeCells; ++i) {
      for (int32_t j = 0; j < kLatticeCells; ++j) {
        for (int32_t k = 0; k < kLatticeCells; ++k) {
          if (TestLatticeCell(i, j, k, hue, range, emphasis)) codes.push_back(LatticeCellCode(i, j, k));
        }
      }
    }
  }
  // No matching cell, or neither drop-out nor emphasis wanted: a list is sent all the same,
  // holding just the empty code.
  if (codes.empty()) {
    SendEmptyLatticeList(front, dropOut);
  } else {
    SendLatticeList(front, dropOut, codes.data(), static_cast<int32_t>(codes.size()), colour, range);
  }
}

void BrskDriverC::ReadColorLattice() {
  // One successful read serves the object for its lifetime; a throw below leaves the flag unset
  // and the next call tries again.
  if (m_LatticeLoaded) return;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[kLatticeBytes]);
  if (!data) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  ReadLatticeCDB cdb;
  // Reads 729 points of 4 bytes, 2916 in all. The simulated connection gets the command too, but
  // its data is replaced below.
  ExecRead(&cdb, data.get(), kLatticeBytes);
  const bool simulated = StiDevice().IsSimulated();
  for (int32_t i = 0; i < kLatticeSteps; ++i) {
    for (int32_t j = 0; j < kLatticeSteps; ++j) {
      for (int32_t k = 0; k < kLatticeSteps; ++k) {
        const int32_t n = LatticeIndex(i, j, k);
        // Points arrive as big-endian words; LatticeIndex uses the same order for the buffer and
        // the member.
        m_ColorLattice[n] = simulated ? SimulatedLatticePoint(i, j, k) : wire::LoadBE32(&data[4 * n]);
      }
    }
  }
  data.reset();
  if (IsTraceLogOn()) {
    for (int32_t i = 0; i < kLatticeSteps; ++i) {
      for (int32_t j = 0; j < kLatticeSteps; ++j) {
        for (int32_t k = 0; k < kLatticeSteps; ++k) {
          WriteTraceLogF("(%d,%d,%d)=(%08x)", i, j, k, m_ColorLattice[LatticeIndex(i, j, k)]);
        }
      }
    }
  }
  m_LatticeLoaded = true;
}

bool BrskDriverC::TestLatticeCell(int32_t i, int32_t j, int32_t k, int32_t hue, int32_t range, bool emphasis) {
  // Cells run from 0 to 7, one fewer than the points, because a cell also needs the next point on
  // each axis.
  if (i < 0 || j < 0 || k < 0 || i >= kLatticeCells || j >= kLatticeCells || k >= kLatticeCells) return false;
  // Offsets of the eight corners: 1 steps k, 9 steps j, 81 steps i, and the rest are their sums.
  // For cell (7,7,7) the base is 637, and 637 + 91 = 728 is the last point.
  static constexpr int32_t kCorners[] = {0, 1, 9, 10, 81, 82, 90, 91};
  const int32_t n = LatticeIndex(i, j, k);
  uint32_t sums[3] = {};
  for (const int32_t corner : kCorners) {
    const uint32_t point = m_ColorLattice[n + corner];
    // The three bytes are summed apart, so no carry runs into a neighbour; a sum reaches at most 8
    // x 255 = 2040.
    for (int b = 0; b < 3; ++b) sums[b] += ByteOf(point, 8 * b);
  }
  const uint32_t average = sums[0] / 8 | (sums[1] / 8) << 8 | (sums[2] / 8) << 16;
  if (IsGreyColor(average)) return false;
  return TestLatticeColor(average, hue, range, emphasis);
}

bool BrskDriverC::TestLatticeColor(uint32_t colour, int32_t hue, int32_t range, bool emphasis) {
  int32_t h = 0, saturation = 0, value = 0;
  ColorLibrary().RGBtoHSV(colour, h, saturation, value);
  // The range is the full width, so half of it applies to each side; integer division makes a
  // range of 31 count as 15.
  if (!IsHueWithin(h, hue, range / 2)) return false;
  if (!emphasis) return true;
  const EmphasisLimits& limits = GetEmphasisLimits();
  // Rejects a colour only if it is both pale and light. With the defaults 85 and 170, saturation
  // 60 with value 200 fails, while 60 with 150 passes.
  return !(saturation < limits.SaturationMin && value > limits.ValueMax);
}

void BrskDriverC::SendLatticeList(bool front, bool dropOut, const uint16_t* codes, int32_t count, uint32_t colour,
                                  int32_t range) {
  // A list is at most every cell once; a caller's count outside that is refused before any byte.
  if (!codes || count < 1 || count > kLatticeMaxCodes) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  // Three codes take 6 bytes; with the 8-byte trailer the transfer is 14, the colour at offset 6
  // and the range at offset 10.
  const uint32_t codeBytes = 2 * static_cast<uint32_t>(count);
  // Every command of this model goes through the virtual scanner, which reads the trailer.
  const uint32_t length = codeBytes + kLatticeTrailerBytes;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[length]);
  if (!data) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  for (int32_t n = 0; n < count; ++n) wire::StoreBE16(&data[2 * n], codes[n]);
  wire::StoreBE32(&data[codeBytes], colour);
  wire::StoreBE32(&data[codeBytes + 4], static_cast<uint32_t>(range));
  SendLatticeCDB cdb;
  // The bit marks the back side, hence the inversion.
  cdb.Set(SendLatticeCDB::Back, front ? 0 : 1);
  cdb.Set(SendLatticeCDB::ColorType, dropOut ? kLatticeDropOutList : kLatticeEmphasisList);
  cdb.Set(SendLatticeCDB::TransferLength, length);
  ExecWrite(&cdb, data.get(), length);
}

void BrskDriverC::SendEmptyLatticeList(bool front, bool dropOut) {
  // 0x0FFF cannot be mistaken for a cell, since the highest cell code is 0x0777. The transfer is 2
  // + 8 = 10 bytes with colour and range zero.
  const uint16_t empty = kLatticeEmptyCode;
  SendLatticeList(front, dropOut, &empty, 1, 0, 0);
}
