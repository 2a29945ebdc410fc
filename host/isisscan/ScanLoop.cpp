#include "host/isisscan/ScanLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/PageFile.h"
#include "host/isisscan/PageImage.h"
#include "host/isisscan/PageWriters.h"
#include "host/isisscan/SideLabels.h"
#include "platform/profile/FileUpdate.h"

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
  kScanAhead = 1293,
  kScanType = 1300,
  kScanAheadMaxPages = 1404,
  kYieldProc = 1299,
  kLastPageSide = 1791,  // passed down with each page: the side it delivered
  kFeedCount = 1830,     // passed down with each page: its sheet's feed count
  kScannerTotalCounter = 1847,  // the device's own count of the sheets it ever fed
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

// The values the driver passed down the pipe for the page being started, as the module after it
// receives them: a page cut to its sheet has a size of its own, which the driver's own tags (the
// window's setting) do not take.
class ForwardedPageTags {
 public:
  explicit ForwardedPageTags(isis::IsisHost& host) : m_Host(host) {
    host.Next().SetHandler([this](const isis::NextModule::Message& m) -> std::optional<int32_t> {
      if (m.message == ZIZ_TAG_SET_LONG) {
        std::lock_guard lock(m_Mutex);
        m_Values[static_cast<uint16_t>(m.arg1 & 0xFFFF)] = static_cast<int32_t>(m.arg2);
      } else if (m.message == ZIZ_TAG_SET_RATIONAL && m.arg2 != 0) {
        // The value lives only while the message is passed.
        const auto* r = reinterpret_cast<const IsisRational*>(m.arg2);
        if (r->denominator != 0) {
          std::lock_guard lock(m_Mutex);
          m_Rationals[static_cast<uint16_t>(m.arg1 & 0xFFFF)] = static_cast<double>(r->numerator) / r->denominator;
        }
      }
      return std::nullopt;
    });
  }
  ~ForwardedPageTags() { m_Host.Next().SetHandler(nullptr); }
  ForwardedPageTags(const ForwardedPageTags&) = delete;
  ForwardedPageTags& operator=(const ForwardedPageTags&) = delete;

  void Forget() {
    std::lock_guard lock(m_Mutex);
    m_Values.clear();
    m_Rationals.clear();
  }
  std::optional<double> Rational(uint16_t tag) const {
    std::lock_guard lock(m_Mutex);
    const auto it = m_Rationals.find(tag);
    return it == m_Rationals.end() ? std::nullopt : std::optional<double>(it->second);
  }
  std::optional<int32_t> Long(uint16_t tag) const {
    std::lock_guard lock(m_Mutex);
    const auto it = m_Values.find(tag);
    return it == m_Values.end() ? std::nullopt : std::optional<int32_t>(it->second);
  }

 private:
  isis::IsisHost& m_Host;
  mutable std::mutex m_Mutex;
  std::map<uint16_t, int32_t> m_Values;
  std::map<uint16_t, double> m_Rationals;
};

// The page the driver announced after its start: what it passed down for the page, else its tags.
// The driver is asked only for what it did not pass down: working out a page's size from its
// window costs more than a strip of the page.
PageImage Announced(isis::IsisHost& host, const ForwardedPageTags& forwarded) {
  const auto value = [&](uint16_t tag, int32_t otherwise) {
    const std::optional<int32_t> passed = forwarded.Long(tag);
    return passed ? *passed : Long(host, tag, otherwise);
  };
  const auto rational = [&](uint16_t tag) {
    const std::optional<double> passed = forwarded.Rational(tag);
    return passed ? *passed : Rational(host, tag);
  };
  PageImage page;
  page.width = static_cast<uint32_t>(std::max(0, value(kImageWidth, 0)));
  page.length = static_cast<uint32_t>(std::max(0, value(kImageLength, 0)));
  page.bitsPerSample = static_cast<uint32_t>(std::max(0, value(kBitsPerSample, 8)));
  page.samplesPerPixel = static_cast<uint32_t>(std::max(0, value(kSamplesPerPixel, 1)));
  page.compression = value(kCompression, kCompressionNone);
  page.photometric = value(kPhotometric, page.samplesPerPixel == 3 ? kPhotometricRgb : kPhotometricMinIsBlack);
  // The page's own resolution: the driver's tags are those of the window the application chose last.
  page.xResolution = rational(kXResolution);
  page.yResolution = rational(kYResolution);
  return page;
}

// Codes that reach the application without a text from the driver or the runtime: those the virtual
// scanner passes up through the driver, and the transport's command that got no answer.
struct UntoldCode {
  int32_t code;
  const char* text;
};
constexpr UntoldCode kUntoldCodes[] = {
    {.code = -4995, .text = "A setting of the virtual scanner in the registry is outside its range."},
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

namespace fs = std::filesystem;

struct RefusedName {
  uint32_t side;
  std::string why;
};

// The first side from 1 to `last` whose file name is refused. With the number in the file's name,
// one listing of its folder finds the names taken; a name not taken is refused only for its folder,
// which all of them share. With the number in a folder's name each name is looked at, until one is
// refused (a folder that is not there ends the search soon enough).
std::optional<RefusedName> FirstRefusedName(const ScanOptions& options, uint32_t last) {
  auto problem = [&](uint32_t side) -> std::optional<RefusedName> {
    if (auto why = PageFile::TargetProblem(FileNameFor(options.pattern, side), options.overwrite)) {
      return RefusedName{side, std::move(*why)};
    }
    return std::nullopt;
  };
  const std::string fileNames = fs::path(options.pattern).filename().string();
  if (PatternProblem(fileNames)) {
    constexpr uint32_t kMostLooked = 100000;
    for (uint32_t side = 1; side <= std::min(last, kMostLooked); ++side) {
      if (auto refused = problem(side)) return refused;
    }
    return std::nullopt;
  }
  if (auto refused = problem(1)) return refused;
  std::optional<RefusedName> first;
  const fs::path folder = fs::path(FileNameFor(options.pattern, 1)).parent_path();
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::optional<uint32_t> side = SideOfName(fileNames, it->path().filename().native());
    if (!side || *side > last || (first && first->side < *side)) continue;
    if (auto refused = problem(*side)) first = std::move(refused);
  }
  return first;
}

// The temporary files runs killed while they wrote a page left in `folder`: this program's own,
// and those named after the batch's files, as earlier versions named them.
void RemoveLeftovers(const ScanOptions& options, const fs::path& folder) {
  PageFile::RemoveStaleTemporaries(folder);
  const std::string fileNames = fs::path(options.pattern).filename().string();
  const bool numbered = !PatternProblem(fileNames);
  platform::RemoveOrphanTemps(folder, [&](std::string_view name) {
    return numbered ? SideOfName(fileNames, name).has_value() : name == fileNames;
  });
}

// Scanning ahead, the driver feeds as many sheets as ScanAheadMaxPages allows (0: all of them),
// whether their sides are asked for or not. With a side limit the batch's limit is brought down to
// it for the batch, so that no sheet is fed past it; the tag is put back afterwards.
class ScanAheadLimit {
 public:
  ScanAheadLimit(isis::IsisHost& host, uint32_t sides) : m_Host(host) {
    const int32_t current = Long(host, kScanAheadMaxPages, -1);
    if (sides == 0 || current < 0 || (current != 0 && static_cast<uint32_t>(current) <= sides)) return;
    int32_t most = 0;
    if (host.Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(kScanAheadMaxPages, kLastChoice),
                  reinterpret_cast<intptr_t>(&most)) < 0 ||
        most <= 0 || sides > static_cast<uint32_t>(most)) {
      std::fprintf(stderr, "isis-scan: scanning ahead, the scanner may feed sheets past the last side asked for\n");
      return;
    }
    m_Saved = host.Send(ZIZ_TAG_SAVE_VALUE, IsisTagArgument(kScanAheadMaxPages), 0) >= 0;
    host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kScanAheadMaxPages), static_cast<intptr_t>(sides));
  }
  ~ScanAheadLimit() {
    if (m_Saved) m_Host.Send(ZIZ_TAG_RESTORE_VALUE, IsisTagArgument(kScanAheadMaxPages), 0);
  }
  ScanAheadLimit(const ScanAheadLimit&) = delete;
  ScanAheadLimit& operator=(const ScanAheadLimit&) = delete;

 private:
  static constexpr uint16_t kLastChoice = 0xFFFE;  // a range's maximum
  isis::IsisHost& m_Host;
  bool m_Saved = false;
};

const char* ModeText(const PageImage& page) {
  if (page.samplesPerPixel == 3) return "colour";
  return page.bitsPerSample == 1 ? "black and white" : "gray";
}

// The sheets the device fed during the batch against those the driver fed for it: a sheet another
// program had the device feed is missing from the batch, which then is not complete. Either count
// unknown (or the device's count reset meanwhile), nothing is claimed.
struct FeedCounts {
  int64_t device = -1;
  int64_t driver = -1;
};

FeedCounts ReadFeedCounts(isis::IsisHost& host) {
  return {Long(host, kScannerTotalCounter, -1), Long(host, kFeedCount, -1)};
}

int64_t SheetsNotReceived(const FeedCounts& before, const FeedCounts& after) {
  if (before.device < 0 || before.driver < 0 || after.device < before.device || after.driver < before.driver) return 0;
  return std::max<int64_t>(0, (after.device - before.device) - (after.driver - before.driver));
}

constexpr const char* kStopped = "Stop was pressed at the scanner";
constexpr const char* kStoppedNothingScanned = "Stop was pressed at the scanner, nothing scanned";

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
  // One page buffer for the batch: each side reuses the memory the one before it touched. A side
  // written as it arrives needs only a strip and a delivery.
  PageBytes pageData;
  std::vector<uint8_t> stripData;
  const char* ending = "the feeder is empty";
  bool started = false;  // a page was asked for: the driver may be scanning ahead
  SideLabels labels(duplex, Long(host, kFeedCount, 0));
  const FeedCounts fedBefore = ReadFeedCounts(host);
  host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kYieldProc), reinterpret_cast<intptr_t>(&YieldToStop));
  ForwardedPageTags forwarded(host);
  // Scanning ahead, the driver feeds sheets before their sides are asked for: a name that would be
  // refused is refused before the first sheet moves.
  std::optional<ScanAheadLimit> limit;
  if (Long(host, kScanAhead, 0) == 1) {
    limit.emplace(host, options.maxSides);
    const uint32_t last = options.maxSides != 0 ? options.maxSides : std::numeric_limits<uint32_t>::max();
    if (const auto refused = FirstRefusedName(options, last)) {
      std::fprintf(stderr,
                   "isis-scan: page %u cannot be written to %s; scanning ahead (ScanAhead 1) would feed its sheet "
                   "first, so no sheet is fed\n",
                   refused->side, refused->why.c_str());
      summary.exit = kExitOutput;
      ending = "an output file was refused";
    }
  }
  fs::path sweptFolder = fs::path(FileNameFor(options.pattern, 1)).parent_path();
  RemoveLeftovers(options, sweptFolder);
  while (summary.exit == kExitOk) {
    if (options.maxSides != 0 && summary.sides >= options.maxSides) {
      // The other side of the last sheet, read with it, is dropped with the batch.
      if (started) host.Send(ZIZ_DRV_SCANAHEADCLEAR);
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
    forwarded.Forget();
    const int32_t pageStarted = host.Send(ZIZ_DRV_SPAGE);
    started = true;
    if (pageStarted < 0) {
      const int32_t code = IsisErrorCode(pageStarted);
      if (code == ZIZ_ERR_CANCEL && g_StopRequested) {
        CancelBatch(host, started, summary, ending);
        break;
      }
      // A cancel this program did not ask for is the person's Stop at the scanner: after sheets it
      // is how a hand-fed batch ends; before any, the batch is called off.
      if (code == ZIZ_ERR_CANCEL) {
        if (summary.sides == 0) {
          summary.exit = kExitCancelled;
          ending = kStoppedNothingScanned;
        } else {
          ending = kStopped;
        }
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
    PageImage page = Announced(host, forwarded);
    page.data = std::move(pageData);
    page.data.clear();
    // A TIFF page of whole lines goes to its file a strip at a time as it arrives; any other is
    // read whole first.
    std::optional<PageFile> file;
    std::optional<TiffStream> stream;
    const fs::path folder = fs::path(name).parent_path();
    const auto sweep = [&] {
      if (folder != sweptFolder) {
        RemoveLeftovers(options, folder);
        sweptFolder = folder;
      }
    };
    const auto outputFailed = [&](const std::exception& e) {
      std::fprintf(stderr, "isis-scan: page %u: %s\n", number, e.what());
      summary.exit = kExitOutput;
      ending = "an output file could not be written";
    };
    if (*options.format == ImageFormat::Tiff && TiffStream::Takes(page)) {
      sweep();
      try {
        file.emplace(name, options.overwrite);
        stream.emplace(file->Fd(), page, stripData, kDataChunk);
      } catch (const std::exception& e) {
        outputFailed(e);
        break;
      }
    } else if (!page.Jpeg()) {
      // Room for the page announced, within reason: a page that grows past it still fits.
      constexpr uint64_t kMostReserved = uint64_t{1} << 30;
      page.data.reserve(std::min(page.LineBytes() * page.length + kDataChunk, kMostReserved));
    }
    const auto received = [&]() -> uint64_t { return stream ? stream->Bytes() : page.data.size(); };
    int32_t end = 0;
    try {
      for (;;) {
        if (g_StopRequested) break;
        size_t room = kDataChunk;
        uint8_t* at = nullptr;
        if (stream) {
          at = stream->Room(room);
          room = std::min(room, kDataChunk);
        } else {
          // The driver writes straight behind the bytes it gave before (growing does not clear).
          const size_t size = page.data.size();
          page.data.resize(size + kDataChunk);
          at = page.data.data() + size;
        }
        const int32_t n = host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(room), reinterpret_cast<intptr_t>(at));
        const auto arrived = static_cast<size_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(room)));
        if (stream) {
          stream->Arrived(arrived);
        } else {
          page.data.resize(page.data.size() - kDataChunk + arrived);
        }
        if (n <= 0) {
          end = n;
          break;
        }
      }
    } catch (const std::exception& e) {
      // The driver's page is left unread: the batch ends here.
      outputFailed(e);
      break;
    }
    if (g_StopRequested) {
      std::fprintf(stderr, "isis-scan: page %u is cancelled after %llu bytes; it is not written\n", number,
                   static_cast<unsigned long long>(received()));
      CancelBatch(host, started, summary, ending);
      break;
    }
    if (end < 0 && IsisErrorCode(end) != ZIZ_ERR_ENDZONE) {
      std::fprintf(stderr, "isis-scan: page %u: the driver reports %s after %llu bytes; the page is not written\n",
                   number, DriverErrorText(host, end).c_str(), static_cast<unsigned long long>(received()));
      summary.exit = kExitError;
      ending = "an error";
      break;
    }
    // A page whose length the driver did not know before the scan is as long as its data.
    const uint64_t bytes = received();
    const uint64_t lineBytes = page.LineBytes();
    if (!page.Jpeg() && lineBytes > 0 && bytes % lineBytes == 0 &&
        (page.length == 0 || bytes != lineBytes * page.length)) {
      page.length = static_cast<uint32_t>(bytes / lineBytes);
    }
    if (const auto problem = PageProblem(page, bytes)) {
      std::fprintf(stderr, "isis-scan: page %u: %s (%u x %u pixels, %u x %u bits); the page is not written\n", number,
                   problem->c_str(), page.width, page.length, page.samplesPerPixel, page.bitsPerSample);
      summary.exit = kExitError;
      ending = "an error";
      break;
    }
    try {
      if (stream) {
        stream->Finish(page.length);
        stream.reset();
      } else {
        sweep();
        file.emplace(name, options.overwrite);
        WritePage(file->Fd(), *options.format, page, options.jpegQuality);
      }
      file->Commit();
    } catch (const std::exception& e) {
      outputFailed(e);
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - sideStart).count();
    ++summary.sides;
    summary.bytes += bytes;
    const SideLabel label = labels.Next(forwarded.Long(kLastPageSide), forwarded.Long(kFeedCount));
    const uint32_t sheet = label.sheet;
    const char* side = label.back ? "back" : "front";
    std::printf("page %u: sheet %u %s, %u x %u pixels %s, %.0f dpi, %llu bytes, %.2f s -> %s\n", number, sheet, side,
                page.width, page.length, ModeText(page), page.xResolution, static_cast<unsigned long long>(bytes),
                seconds, name.c_str());
    std::fflush(stdout);
    if (afterSide) afterSide(number);
    pageData = std::move(page.data);
  }
  if (summary.exit == kExitOk && summary.sides > 0 &&
      (ending == std::string_view("the feeder is empty") || ending == std::string_view(kStopped))) {
    if (const int64_t lost = SheetsNotReceived(fedBefore, ReadFeedCounts(host)); lost > 0) {
      std::fprintf(stderr,
                   "isis-scan: the scanner fed %lld %s that did not reach the batch (another program may have "
                   "scanned %s); the batch is not complete\n",
                   static_cast<long long>(lost), lost == 1 ? "sheet" : "sheets", lost == 1 ? "it" : "them");
      summary.exit = kExitError;
      ending = "a sheet is missing";
    }
  }
  host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kYieldProc), 0);
  summary.seconds = std::chrono::duration<double>(Clock::now() - batchStart).count();
  std::printf("%u %s, %.1f MB in %.2f s; the batch ended: %s\n", summary.sides, summary.sides == 1 ? "side" : "sides",
              summary.bytes / kMegabyte, summary.seconds,
              summary.exit == kExitEmptyFeeder ? "the feeder is empty, nothing scanned" : ending);
  return summary;
}

}  // namespace isisscan
