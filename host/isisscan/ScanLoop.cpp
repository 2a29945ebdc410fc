#include "host/isisscan/ScanLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/PageFile.h"
#include "host/isisscan/PageImage.h"
#include "host/isisscan/PageWriters.h"

namespace isisscan {

std::atomic<bool> g_StopRequested{false};

namespace {

// Standard tags of the page the driver announces.
enum : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kSamplesPerPixel = 277,
  kXResolution = 282,
  kYResolution = 283,
  kScanType = 1300,
  kYieldProc = 1299,
};
constexpr int32_t kScanTypeDuplex = 4;
// The length travels in the low 16 bits of argument 1.
constexpr size_t kDataChunk = 60 * 1024;
constexpr double kMegabyte = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

int32_t Long(isis::IsisHost& host, uint16_t tag, int32_t otherwise) {
  int32_t value = 0;
  return host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag), reinterpret_cast<intptr_t>(&value)) < 0 ? otherwise : value;
}

double Rational(isis::IsisHost& host, uint16_t tag) {
  IsisRational r{0, 1};
  if (host.Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(tag), reinterpret_cast<intptr_t>(&r)) < 0 || r.denominator == 0) {
    return 0;
  }
  return static_cast<double>(r.numerator) / r.denominator;
}

// The page the driver announced after its start.
PageImage Announced(isis::IsisHost& host) {
  PageImage page;
  page.width = static_cast<uint32_t>(std::max(0, Long(host, kImageWidth, 0)));
  page.length = static_cast<uint32_t>(std::max(0, Long(host, kImageLength, 0)));
  page.bitsPerSample = static_cast<uint32_t>(std::max(0, Long(host, kBitsPerSample, 8)));
  page.samplesPerPixel = static_cast<uint32_t>(std::max(0, Long(host, kSamplesPerPixel, 1)));
  page.compression = Long(host, kCompression, kCompressionNone);
  page.photometric = Long(host, kPhotometric, page.samplesPerPixel == 3 ? kPhotometricRgb : kPhotometricMinIsBlack);
  page.xResolution = Rational(host, kXResolution);
  page.yResolution = Rational(host, kYResolution);
  return page;
}

// Codes that reach the application without a text from the driver or the runtime: those the virtual
// scanner passes up through the driver, and the transport's command that got no answer.
struct UntoldCode {
  int32_t code;
  const char* text;
};
constexpr UntoldCode kUntoldCodes[] = {
    {.code = -4996, .text = "The virtual scanner refused an invalid or unsupported command."},
    {.code = -4997, .text = "The virtual scanner failed unexpectedly."},
    {.code = -4998, .text = "The virtual scanner was given no data."},
    {.code = -4999, .text = "The virtual scanner reported a device condition."},
    {.code = -5000, .text = "The virtual scanner has no further page."},
    {.code = -4556, .text = "The scanner did not answer a command; the connection to it may be lost."},
};

const char* UntoldText(int32_t code) {
  for (const UntoldCode& row : kUntoldCodes) {
    if (row.code == code) return row.text;
  }
  return nullptr;
}

const char* ModeText(const PageImage& page) {
  if (page.samplesPerPixel == 3) return "colour";
  return page.bitsPerSample == 1 ? "black and white" : "gray";
}

// The driver calls it while it waits for the scanner: a stop asked for (Ctrl-C) ends the wait.
int32_t YieldToStop() { return g_StopRequested ? ZIZ_ERR_CANCEL : 0; }

// The application's cancel: the driver stops the running batch, re-initialises the scanner and drops
// the sheets it scanned ahead; the pages already written stay.
void CancelBatch(isis::IsisHost& host, bool started, BatchSummary& summary, const char*& ending) {
  if (started) host.Send(ZIZ_DRV_SCANAHEADCLEAR);
  summary.exit = kExitCancelled;
  ending = "cancelled";
}

}  // namespace

std::string DriverErrorText(isis::IsisHost& host, int32_t result) {
  const int32_t code = IsisErrorCode(result);
  char text[ISIS_STRING_SIZE] = {};
  std::string words;
  if (host.IsOpen() && host.Send(ZIZ_DRV_GET_STRING, result, reinterpret_cast<intptr_t>(text)) >= 0 && text[0]) {
    text[sizeof text - 1] = '\0';
    words = text;
  } else if (Dv1GetErrorText(0, nullptr, result, text, sizeof text) > 0) {
    words = text;
  } else if (const char* own = UntoldText(code)) {
    words = own;
  } else {
    words = "no text for this code";
  }
  return "error " + std::to_string(code) + ": " + words;
}

BatchSummary ScanBatch(isis::IsisHost& host, const ScanOptions& options,
                       const std::function<void(uint32_t side)>& afterSide) {
  BatchSummary summary;
  const Clock::time_point batchStart = Clock::now();
  const bool duplex = Long(host, kScanType, 0) == kScanTypeDuplex;
  std::vector<uint8_t> chunk(kDataChunk);
  const char* ending = "the feeder is empty";
  bool started = false;  // a page was asked for: the driver may be scanning ahead
  host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kYieldProc), reinterpret_cast<intptr_t>(&YieldToStop));
  for (;;) {
    if (options.maxSides != 0 && summary.sides >= options.maxSides) {
      ending = "the side limit is reached";
      break;
    }
    const uint32_t number = summary.sides + 1;
    const std::string name = FileNameFor(options.pattern, number);
    if (const auto problem = PageFile::TargetProblem(name, options.overwrite)) {
      std::fprintf(stderr, "isis-scan: page %u cannot be written to %s\n", number, problem->c_str());
      summary.exit = kExitOutput;
      ending = "an output file was refused";
      break;
    }
    if (g_StopRequested) {
      CancelBatch(host, started, summary, ending);
      break;
    }
    const Clock::time_point sideStart = Clock::now();
    const int32_t pageStarted = host.Send(ZIZ_DRV_SPAGE);
    started = true;
    if (pageStarted < 0) {
      const int32_t code = IsisErrorCode(pageStarted);
      if (code == ZIZ_ERR_CANCEL && g_StopRequested) {
        CancelBatch(host, started, summary, ending);
        break;
      }
      if (code == ZIZ_ERR_NOPAGE) {
        if (summary.sides == 0) summary.exit = kExitEmptyFeeder;
        break;
      }
      std::fprintf(stderr, "isis-scan: page %u: the driver reports %s\n", number, DriverErrorText(host, pageStarted).c_str());
      summary.exit = kExitError;
      ending = "an error";
      break;
    }
    PageImage page = Announced(host);
    // Room for the page announced, within reason: a page that grows past it still fits.
    constexpr uint64_t kMostReserved = uint64_t{1} << 30;
    if (!page.Jpeg()) page.data.reserve(std::min(page.LineBytes() * page.length, kMostReserved));
    int32_t end = 0;
    for (;;) {
      if (g_StopRequested) break;
      const int32_t n =
          host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()), reinterpret_cast<intptr_t>(chunk.data()));
      if (n <= 0) {
        end = n;
        break;
      }
      page.data.insert(page.data.end(), chunk.begin(), chunk.begin() + std::min<int32_t>(n, int32_t(chunk.size())));
    }
    if (g_StopRequested) {
      std::fprintf(stderr, "isis-scan: page %u is cancelled after %zu bytes; it is not written\n", number,
                   page.data.size());
      CancelBatch(host, started, summary, ending);
      break;
    }
    if (end < 0 && IsisErrorCode(end) != ZIZ_ERR_ENDZONE) {
      std::fprintf(stderr, "isis-scan: page %u: the driver reports %s after %zu bytes; the page is not written\n",
                   number, DriverErrorText(host, end).c_str(), page.data.size());
      summary.exit = kExitError;
      ending = "an error";
      break;
    }
    // A page whose length the driver did not know before the scan is as long as its data.
    const uint64_t lineBytes = page.LineBytes();
    if (!page.Jpeg() && lineBytes > 0 && page.data.size() % lineBytes == 0 &&
        (page.length == 0 || page.data.size() != lineBytes * page.length)) {
      page.length = static_cast<uint32_t>(page.data.size() / lineBytes);
    }
    if (const auto problem = PageProblem(page)) {
      std::fprintf(stderr, "isis-scan: page %u: %s (%u x %u pixels, %u x %u bits); the page is not written\n", number,
                   problem->c_str(), page.width, page.length, page.samplesPerPixel, page.bitsPerSample);
      summary.exit = kExitError;
      ending = "an error";
      break;
    }
    try {
      PageFile file(name, options.overwrite);
      WritePage(file.Fd(), *options.format, page, options.jpegQuality);
      file.Commit();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "isis-scan: page %u: %s\n", number, e.what());
      summary.exit = kExitOutput;
      ending = "an output file could not be written";
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - sideStart).count();
    ++summary.sides;
    summary.bytes += page.data.size();
    const uint32_t sheet = duplex ? (number + 1) / 2 : number;
    const char* side = duplex ? (number % 2 ? "front" : "back") : "front";
    std::printf("page %u: sheet %u %s, %u x %u pixels %s, %.0f dpi, %zu bytes, %.2f s -> %s\n", number, sheet, side,
                page.width, page.length, ModeText(page), page.xResolution, page.data.size(), seconds, name.c_str());
    std::fflush(stdout);
    if (afterSide) afterSide(number);
  }
  host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kYieldProc), 0);
  summary.seconds = std::chrono::duration<double>(Clock::now() - batchStart).count();
  std::printf("%u %s, %.1f MB in %.2f s; the batch ended: %s\n", summary.sides, summary.sides == 1 ? "side" : "sides",
              summary.bytes / kMegabyte, summary.seconds,
              summary.exit == kExitEmptyFeeder ? "the feeder is empty, nothing scanned" : ending);
  return summary;
}

}  // namespace isisscan
