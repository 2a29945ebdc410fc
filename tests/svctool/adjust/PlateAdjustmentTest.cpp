// The light adjustment by white plate: the smoothing's widths, the near/far ratio, the light-curve
// files and their way into the simulated M-470's flash, where the driver's calibration reads them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/time/Clock.h"
#include "svctool/adjust/LightCurve.h"
#include "svctool/adjust/PlateAdjustment.h"
#include "svctool/common/AppProfile.h"
#include "tests/svctool/adjust/PlateSmoothingReference.h"
#include "tests/svctool/firmware/FirmwareFiles.h"
#include "tests/svctool/scanner/SimulatedScanner.h"
#include "wire/Bytes.h"

namespace platetest {

using namespace brisko::adjust;

// Takes the white-plate light curve from its arithmetic to the device. The first tests run the
// width, smoothing and ratio functions on hand-made lines; the later ones let BuildPlateFiles turn
// paired near and far lists into file bytes, which PlateRecords parses back or StorePlateFiles
// writes to the folder and the simulated flash. The smoothing takes its base width from the tool
// profile, so a test that needs a certain width sets it before it smooths.
class PlateAdjustment : public scannertest::SimulatedScanner {
 protected:
  // ASSERT_TRUE leaves only this helper when the write fails: the test is marked failed, but its
  // body goes on.
  static void SetFilterWidth(int32_t width) {
    ASSERT_TRUE(GetToolProfile().WriteProfileInt("General", "DokotaiFilterWidth", width));
  }
  // The elements are the values as given, and the line count of 1 marks them as the sum of a
  // single line.
  static CSumBuf Line(std::vector<uint32_t> values) {
    CSumBuf b(values.size());
    for (size_t i = 0; i < values.size(); ++i) b.SetAt(i, values[i]);
    b.SetLineCount(1);
    return b;
  }
  // A file that can't be opened gives an empty vector rather than an error, so a missing file
  // shows up in the comparison that follows.
  static std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  platform::VirtualClock m_Clock;
  // Declared after m_Clock on purpose: members are destroyed in reverse order, so the clock
  // outlives the scope object that refers to it.
  platform::ScopedClock m_UseClock{m_Clock};
};

// A parsed record of a light-curve file.
struct PlateRecord {
  // PlateRecords fills these fields by position, so their order has to match its initialiser list.
  uint16_t side, spp, bits;
  uint32_t scale, maxWidth, maxWidthBytes, dataLength;
  uint16_t resolution;
  uint32_t smoothed;
  uint8_t dropout, emphasis;
  std::vector<uint16_t> data;
};

// Parses a whole light-curve file: 12 bytes of file header with the record count at offset 8, then
// records of a 34-byte header and 16-bit little-endian data. The count is handed back as stored
// and isn't compared with the records found; that is left to the caller. The file must hold at
// least the 12 bytes.
std::vector<PlateRecord> PlateRecords(const std::vector<uint8_t>& file, uint32_t& count) {
  std::vector<PlateRecord> out;
  count = wire::LoadLE32(&file[8]);
  size_t at = 12;
  while (at + 34 <= file.size()) {
    const uint8_t* p = &file[at];
    PlateRecord r{wire::LoadLE16(p + 2), wire::LoadLE16(p + 4), wire::LoadLE16(p + 6), wire::LoadLE32(p + 8),
             wire::LoadLE32(p + 12), wire::LoadLE32(p + 16), wire::LoadLE32(p + 20), wire::LoadLE16(p + 24),
             wire::LoadLE32(p + 28), p[32], p[33], {}};
    EXPECT_EQ(wire::LoadLE16(p), 34);
    EXPECT_EQ(wire::LoadLE16(p + 26), 1);
    // Past the header now; dataLength counts bytes, so the loop below reads half as many elements
    // and stops early if the file ends.
    at += 34;
    // Every record holds as many elements as its front (both sides are equally wide).
    for (size_t i = 0; i < r.dataLength / 2 && at + 2 <= file.size(); ++i, at += 2) r.data.push_back(wire::LoadLE16(&file[at]));
    out.push_back(std::move(r));
  }
  // Fewer than 34 bytes left over, or a single odd data byte, would leave the position short of
  // the end.
  EXPECT_EQ(at, file.size());
  return out;
}

TEST_F(PlateAdjustment, FilterWidthsAlongTheLine) {
  struct Case {
    size_t i;
    int at300, at600;
  };
  // 11 at the ends and in the middle, 10 from 11 % to 19 % and from 81 % to 89 %.
  for (const Case c : {Case{0, 11, 22}, Case{100, 11, 22}, Case{110, 10, 20}, Case{150, 10, 20}, Case{190, 10, 20},
                       Case{200, 11, 22}, Case{500, 11, 22}, Case{800, 11, 22}, Case{810, 10, 20},
                       Case{890, 10, 20}, Case{900, 11, 22}, Case{999, 11, 22}}) {
    // At 600 dpi the same stretch of the plate covers twice as many columns, so each expected
    // width doubles. With 1000 columns, i / 10 is the position in percent.
    EXPECT_EQ(GetPlateFilterWidth(c.i, 1000, 300), c.at300) << c.i;
    EXPECT_EQ(GetPlateFilterWidth(c.i, 1000, 600), c.at600) << c.i;
  }
}

TEST_F(PlateAdjustment, AWidthOutsideTheKernelsIsKeptWithinThemAndNoColumnIsLeftAtZero) {
  struct Case {
    int32_t base;
    uint32_t resolution;
    int middle;
  };
  // The limits are 1 and 199 and apply after the doubling for 600 dpi: 150 becomes 300 and is cut
  // to 199.
  for (const Case c : {Case{0, 300, 1}, Case{-7, 600, 1}, Case{150, 600, 199}, Case{1000, 300, 199}}) {
    SetFilterWidth(c.base);
    EXPECT_EQ(GetPlateFilterWidth(500, 1000, c.resolution), c.middle) << c.base;
    const CSumBuf in = Line(std::vector<uint32_t>(600, 5000));
    CSumBuf out;
    SmoothPlateRatio(out, in, c.resolution, true);
    ASSERT_EQ(out.GetSize(), in.GetSize());
    // A flat line is its own average, but rounding in the kernel's sum can put it just under 5000,
    // which the conversion to an integer cuts to 4999.
    EXPECT_GE(out.GetMin(), 4999u) << c.base;
    EXPECT_LE(out.GetMax(), 5000u) << c.base;
  }
}

TEST_F(PlateAdjustment, SmoothingFollowsASlowCurveSmoothsASpikeAndMirrorsAtTheEnds) {
  // A ramp is its own Gaussian average away from the ends; the mirror keeps a flat line flat to
  // its last column, while without it the taps past the ends are missing from the sum.
  std::vector<uint32_t> ramp(2000), spike(2000, 4096);
  // The slope is half a level per column, rounded down, so the ramp rises in steps of 1; the
  // tolerance of 1.0 below covers that rounding.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 4000 + uint32_t(i / 2);
  spike[1000] = 4096 + 2000;
  CSumBuf out;
  SmoothPlateRatio(out, Line(ramp), 300, true);
  // Staying 200 columns from the ends keeps the mirrored part about 18 filter widths away, where
  // its weight no longer counts.
  for (size_t i = 200; i < 1800; i += 97) EXPECT_NEAR(double(out.GetAt(i)), double(ramp[i]), 1.0) << i;

  SmoothPlateRatio(out, Line(spike), 300, true);
  // Width 11: the spike spreads as exp(-j^2 / 242) / (11 sqrt(2 pi)).
  const double peak = 2000.0 / (11.0 * std::sqrt(2.0 * M_PI));
  // The peak is 2000 / 27.57 = 72.5, so about 4168.5 is expected here. One width further on it has
  // dropped to 0.607 of that, about 44 above the base, and 100 columns away nothing is left of it.
  EXPECT_NEAR(double(out.GetAt(1000)), 4096.0 + peak, 1.0);
  EXPECT_NEAR(double(out.GetAt(1011)), 4096.0 + peak * std::exp(-0.5), 1.0);
  EXPECT_NEAR(double(out.GetAt(900)), 4096.0, 1.0);

  const CSumBuf flat = Line(std::vector<uint32_t>(500, 4096));
  SmoothPlateRatio(out, flat, 600, true);
  EXPECT_GE(out.GetAt(0), 4095u);
  EXPECT_GE(out.GetAt(499), 4095u);
  // Without the mirror the taps past the end add nothing, yet the divisor stays that of the full
  // kernel. Column 0 gets half the weight plus half of the middle tap, 0.509 x 4096 = about 2085.
  SmoothPlateRatio(out, flat, 600, false);
  // Width 22: the taps from 0 on, about half of them and the middle one.
  EXPECT_NEAR(double(out.GetAt(0)), 4096.0 * (0.5 + 0.5 / (22.0 * std::sqrt(2.0 * M_PI))), 2.0)
      << "half the kernel lies past the end";
  // Column 250 is more than 11 widths from either end, so the missing mirror doesn't reach it.
  EXPECT_GE(out.GetAt(250), 4095u);

  // Lines shorter than the kernels: every tap mirrored into the line.
  for (const size_t n : {size_t{1}, size_t{2}, size_t{7}}) {
    SmoothPlateRatio(out, Line(std::vector<uint32_t>(n, 777)), 600, true);
    ASSERT_EQ(out.GetSize(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(double(out.GetAt(i)), 777.0, 1.0) << n << " " << i;
  }
}

// The smoothing leaves out the taps that are exactly 0.0 in double: on a full plate line the
// result is that of every tap, bit for bit.
TEST_F(PlateAdjustment, LeavingOutTheTapsOfZeroChangesNoBit) {
  struct Case {
    uint32_t dpi;
    size_t columns;
    int32_t width;
  };
  // A tap becomes exactly 0.0 once its exponent falls below about -745, which for width 11 happens
  // from 425 columns on. Base 3 at 600 dpi gives width 6 in the middle, where that starts at 232
  // columns, so far more taps are left out.
  for (const Case c : {Case{300, 2552, 11}, Case{600, 5104, 11}, Case{600, 5104, 3}}) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, width " << c.width);
    SetFilterWidth(c.width);
    const CSumBuf in = NoisyRatioLine(c.columns);
    CSumBuf out;
    SmoothPlateRatio(out, in, c.dpi, true);
    // The reference asks GetPlateFilterWidth for its widths when it is constructed, so the profile
    // must hold this case's width by then. Adding 0.0 doesn't change a double, which is why the
    // comparison can be exact.
    const std::vector<uint32_t> expected = EveryTapSmoothing(c.columns, c.dpi)(in);
    ASSERT_EQ(out.GetSize(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(out.GetAt(i), expected[i]) << "column " << i;
  }
}

TEST_F(PlateAdjustment, TheRatioIsNearTimes4096OverFarAndAFarColumnOf0KeepsNearTimes4096) {
  CSumBuf ratio;
  // Column by column: 100 x 4096 / 50 = 8192, equal levels give 4096, and a far level of 0 skips
  // the division. The largest result, 4095 x 4096 = 16773120, still fits 32 bits.
  PlateRatio(ratio, Line({100, 3000, 2000, 0, 4095}), Line({50, 3000, 0, 10, 1}));
  EXPECT_EQ(std::vector<uint32_t>(ratio.Elements().begin(), ratio.Elements().end()),
            (std::vector<uint32_t>{8192, 4096, 2000 * 4096, 0, 4095 * 4096}));
}

TEST_F(PlateAdjustment, TheListsOwnTheirCopiesAndAMissingEntryIsError160) {
  CLCAInfoHeaderList list;
  tagLCAINFOHEADER header;
  header.resolution = 300;
  CSumBuf data = Line({1, 2, 3});
  LightRecordBytes light{};
  light[0] = 9;
  EXPECT_EQ(list.Add(header, data, light), 1);
  // The sources are changed after Add; the entry must go on showing 1 and 300, which it could not
  // if the list referred to them.
  data.SetAt(0, 100);
  header.resolution = 600;
  EXPECT_EQ(list.GetData(0).GetAt(0), 1u);
  EXPECT_EQ(list.GetHeader(0).resolution, 300);
  EXPECT_EQ(list.GetLightRecord(0)[0], 9);
  // With one entry stored, 1 is the first index past the end and 99 lies well beyond it.
  for (const size_t index : {size_t{1}, size_t{99}}) {
    try {
      (void)list.GetHeader(index);
      ADD_FAILURE() << index;
    } catch (const CCmdError& error) {
      EXPECT_EQ(error.GetNumber(), 160);
    }
    EXPECT_THROW((void)list.GetData(index), CCmdError);
    EXPECT_THROW((void)list.GetLightRecord(index), CCmdError);
  }
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0u);
}

// Six entries as the capture makes them: 300 and 600 dpi, gray, colour, gray with red emphasis;
// near data front then reversed back per plane, the far data a flat 2000.
struct PlateEntries {
  // Entry i of one list belongs to entry i of the other: both are filled in the same pass with the
  // same header.
  CLCAInfoHeaderList nearList, farList;
  std::vector<uint32_t> width;
};

PlateEntries SixPlateEntries() {
  PlateEntries e;
  struct Mode {
    uint16_t spp;
    uint8_t emphasis;
  };
  for (const uint16_t r : {uint16_t{300}, uint16_t{600}}) {
    for (const Mode m : {Mode{1, 0}, Mode{3, 0}, Mode{1, 1}}) {
      const uint32_t w = r == 300 ? 120 : 240;
      tagLCAINFOHEADER h;
      h.wSpp = m.spp;
      h.maxWidth = w;
      h.resolution = r;
      h.dEmphasis = m.emphasis;
      // Each plane takes 2 x w elements, front half then back half, and the planes follow one
      // another.
      CSumBuf near(2 * w * m.spp), far(2 * w * m.spp);
      far.Fill(2000);
      for (uint32_t p = 0; p < m.spp; ++p) {
        for (uint32_t i = 0; i < w; ++i) {
          near.SetAt(p * 2 * w + i, 2000 + i + 100 * p);               // front, column i
          // For w = 120 in plane 0, the back's column 0 (3000) goes to element 239 and its column
          // 119 (3119) to element 120. The 100 added per plane makes a mix-up of planes visible.
          near.SetAt(p * 2 * w + 2 * w - 1 - i, 3000 + i + 100 * p);  // back, reversed
        }
      }
      e.nearList.Add(h, near, LightRecordBytes{});
      e.farList.Add(h, far, LightRecordBytes{});
    }
  }
  return e;
}

TEST_F(PlateAdjustment, BothFilesCount12RecordsFrontThenBackOfEveryEntry) {
  const PlateEntries e = SixPlateEntries();
  const PlateFiles files = BuildPlateFiles(e.nearList, e.farList, 0x12345678);
  uint32_t smoothedCount = 0, rawCount = 0;
  const std::vector<PlateRecord> smoothed = PlateRecords(files.smoothed.bytes, smoothedCount);
  const std::vector<PlateRecord> raw = PlateRecords(files.raw.bytes, rawCount);
  EXPECT_EQ(smoothedCount, 12u);
  EXPECT_EQ(rawCount, 12u);
  ASSERT_EQ(smoothed.size(), 12u);
  ASSERT_EQ(raw.size(), 12u);
  // The stamp passed to BuildPlateFiles opens the file in little-endian order.
  EXPECT_EQ(wire::LoadLE32(&files.smoothed.bytes[0]), 0x12345678u);
  EXPECT_EQ(wire::LoadLE32(&files.smoothed.bytes[4]), 0u);

  for (size_t k = 0; k < 12; ++k) {
    // Two records per entry, front first. Record 9, for example, is entry 4: 600 dpi, colour, back
    // side.
    const size_t entry = k / 2;
    const uint16_t r = entry < 3 ? 300 : 600;
    const uint16_t spp = entry % 3 == 1 ? 3 : 1;
    const uint32_t w = r == 300 ? 120 : 240;
    for (const PlateRecord* rec : {&smoothed[k], &raw[k]}) {
      EXPECT_EQ(rec->side, k % 2) << k;
      EXPECT_EQ(rec->spp, spp) << k;
      EXPECT_EQ(rec->bits, 16);
      EXPECT_EQ(rec->scale, 4096u);
      EXPECT_EQ(rec->maxWidth, w);
      EXPECT_EQ(rec->maxWidthBytes, 2 * w);
      // Length in bytes: a 600 dpi colour record has 2 x 240 x 3 = 1440 bytes, which are 720
      // elements.
      EXPECT_EQ(rec->dataLength, 2 * w * spp) << k;
      EXPECT_EQ(rec->resolution, r);
      EXPECT_EQ(rec->emphasis, entry % 3 == 2 ? 1 : 0);
      ASSERT_EQ(rec->data.size(), w * spp);
    }
    EXPECT_EQ(smoothed[k].smoothed, 1u);
    EXPECT_EQ(raw[k].smoothed, 0u);
    // The raw ratio: the front in column order, the back reversed back into its captured order.
    for (uint32_t p = 0; p < spp; ++p) {
      for (const uint32_t i : {0u, 7u, w - 1}) {
        // Integer division drops the fraction: column 7 of plane 0 is 2007 x 4096 / 2000 = 4110 on
        // the front and 3007 x 4096 / 2000 = 6158 on the back.
        const uint32_t expected = k % 2 == 0 ? (2000 + i + 100 * p) * 4096 / 2000 : (3000 + i + 100 * p) * 4096 / 2000;
        EXPECT_EQ(raw[k].data[p * w + i], expected) << k << " " << p << " " << i;
      }
      // Each plane smoothed on its own: its middle follows the plane's own ramp.
      const uint32_t mid = w / 2;
      // The ratio climbs by 4096 / 2000, about 2 per column, so 3.0 allows a shift of no more than
      // one and a half columns.
      EXPECT_NEAR(double(smoothed[k].data[p * w + mid]), double(raw[k].data[p * w + mid]), 3.0) << k << " " << p;
    }
  }
}

TEST_F(PlateAdjustment, TheSmoothedCurveLandsAt0x10080000AsBuiltAndBothFilesStayPrivate) {
  fwtest::ClockPump pump(m_Clock);
  StartDevice();
  const PlateEntries e = SixPlateEntries();
  const PlateFiles files = BuildPlateFiles(e.nearList, e.farList, 0x5A0B1C2D);
  const std::filesystem::path folder = platform::folders::TempDir();
  // A link at the file's place is replaced, never written through.
  const std::filesystem::path elsewhere = m_Sysroot.Root() / "elsewhere.dat";
  { std::ofstream(elsewhere) << "keep"; }
  std::filesystem::create_symlink(elsewhere, folder / kPlateFileName);
  {
    // The scanner lives only in this block, so it is gone before the files and the flash are
    // examined.
    CScanner scanner;
    Connect(scanner);
    StorePlateFiles(scanner, files);
  }
  EXPECT_EQ(ReadFile(elsewhere), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(ReadFile(folder / kPlateFileName), files.smoothed.bytes);
  EXPECT_EQ(ReadFile(folder / kPlateRawFileName), files.raw.bytes);
  for (const char* name : {kPlateFileName, kPlateRawFileName}) {
    struct stat st{};
    // lstat doesn't follow links, so a link still standing at the file's place would fail the
    // regular-file check.
    ASSERT_EQ(lstat((folder / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
  }
  struct stat st{};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "only the user reads the folder";
  ASSERT_EQ(stat((folder / kPlateRawFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "a new file is the user's alone";
  std::vector<uint8_t> flash(files.smoothed.bytes.size());
  ASSERT_TRUE(m470sim::ReadFlashBytes(m_Simulator->GetDevice().Flash(), 0x10080000, flash.data(), flash.size()));
  EXPECT_EQ(flash, files.smoothed.bytes);
  // The device reads the stamp big-endian from the same four bytes the file holds little-endian:
  // 0x5A0B1C2D is stored as 2D 1C 0B 5A and appears as 0x2D1C0B5A.
  EXPECT_EQ(m_Simulator->GetDevice().SensorState().curveStamp, wire::LoadBE32(files.smoothed.bytes.data()))
      << "the driver's calibration reads the new curve";
}

TEST_F(PlateAdjustment, AFileThatCannotBeWrittenOrACurveOfZerosSendsNothing) {
  fwtest::ClockPump pump(m_Clock);
  StartDevice();
  const std::filesystem::path folder = platform::folders::TempDir();
  struct Case {
    const char* what;
    bool blackNear;
    bool blockFile;
    const char* text;
  };
  for (const Case c : {Case{"a folder in the file's place", false, true, "directory"},
                       Case{"a plate that reads black", true, false, "zeros"}}) {
    PlateEntries e = SixPlateEntries();
    if (c.blackNear) {
      e.nearList.Clear();
      // A second set supplies the headers and sizes, because the near list has just been cleared.
      const PlateEntries again = SixPlateEntries();
      for (size_t i = 0; i < again.nearList.GetCount(); ++i) {
        CSumBuf zero(again.nearList.GetData(i).GetSize());
        e.nearList.Add(again.nearList.GetHeader(i), zero, LightRecordBytes{});
      }
    }
    // Removes the directory the first case leaves behind; otherwise the second case would fail for
    // that reason and not for its zeros.
    std::filesystem::remove_all(folder / kPlateFileName);
    if (c.blockFile) std::filesystem::create_directory(folder / kPlateFileName);
    const PlateFiles files = BuildPlateFiles(e.nearList, e.farList, 1);
    CScanner scanner;
    Connect(scanner);
    // Forgets the commands of the connection, so the check at the end sees only what
    // StorePlateFiles sent.
    ClearReceived();
    try {
      StorePlateFiles(scanner, files);
      ADD_FAILURE() << c.what;
    } catch (const CCmdError& error) {
      EXPECT_NE(error.GetErrorText().find(c.text), std::string::npos) << c.what << ": " << error.GetErrorText();
    }
    // 0x2D is the command that carries flash data; none may go out once either case has failed.
    for (const auto& r : Received()) EXPECT_NE(r.cdb[0], 0x2D) << c.what;
  }
}

}  // namespace platetest
