// isis-scan, run as a person would, writes TIFF pages that libtiff reads back whole: the program
// opens libtiff only when its first TIFF page comes.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/IsisScanRun.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;

// Scans one A6 sheet on both sides, first in gray and then in colour, and checks the page files by
// decoding them. ReadTiff gathers a file's tags and whether its rows decode into a TiffPage, which
// the test compares with what the mode should give. The zero defaults also stand for a file that
// did not open, so a missing page fails the checks.
struct TiffPage {
  uint32_t width = 0, length = 0;
  uint16_t samples = 0, bits = 0;
  bool everyLineRead = false;
};

TiffPage ReadTiff(const fs::path& file) {
  TiffPage page;
  TIFF* tiff = TIFFOpen(file.c_str(), "r");
  if (!tiff) return page;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.length);
  // A file may leave this tag out; the defaulted getter then gives TIFF's default of 1 instead of
  // leaving 0.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page.bits);
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tiff)));
  // A page without rows must start as false, since the loop would never run to disprove it; the
  // first row that fails ends the loop.
  page.everyLineRead = page.length > 0;
  for (uint32_t row = 0; row < page.length && page.everyLineRead; ++row) {
    page.everyLineRead = TIFFReadScanline(tiff, line.data(), row) == 1;
  }
  TIFFClose(tiff);
  return page;
}

TEST(ProgramTiffPages, EverySideIsATiffThatReadsBack) {
  struct Case {
    const char* mode;
    uint16_t samples;
  };
  const Case cases[] = {{"gray", 1}, {"colour", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    m470test::TestSysroot root;
    root.InstallStage();
    simtest::SimulatorProgram simulator;
    ASSERT_TRUE(simulator.Start());
    ASSERT_EQ(simtest::RunSimulator({"--load=text,sheets=1,paper=a6"}).exitCode, 0);
    const fs::path out = root.Root() / "scans";
    fs::create_directory(out);
    const isistest::ProgramRun run = isistest::RunIsisScan({"--duplex", "--mode", c.mode, "--resolution", "150",
                                                            "--page-size", "A6", "--output",
                                                            (out / "page-%03d.tif").string()});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(isistest::Has(run, "2 sides")) << run.out;
    // One sheet scanned duplex gives two sides, which the %03d pattern numbers 001 and 002.
    for (const char* name : {"page-001.tif", "page-002.tif"}) {
      SCOPED_TRACE(name);
      const TiffPage page = ReadTiff(out / name);
      EXPECT_GT(page.width, 0u);
      EXPECT_GT(page.length, 0u);
      EXPECT_EQ(page.samples, c.samples);
      EXPECT_EQ(page.bits, 8);
      EXPECT_TRUE(page.everyLineRead);
    }
    EXPECT_EQ(simulator.Stop(), 0);
  }
}

}  // namespace
