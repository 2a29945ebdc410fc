// Pages the device hands the virtual scanner back (the scanner status, the size, margin, slant and
// paper results of READ, the adjust data, the window and the scan-mode pages) may be short or hold
// anything: each field the page holds reads, each it does not hold is refused (kVsInvalid), and no
// accessor reads past the page. Input: a byte that picks the page, then the page.
#include "fuzz/FuzzSupport.h"
#include "host/isis/IsisErrorBoundary.h"
#include "virtualscan/VsError.h"
#include "virtualscan/cdb/AdjustPages.h"
#include "virtualscan/cdb/DeviceStatusPages.h"
#include "virtualscan/cdb/ReadSendPages.h"
#include "virtualscan/cdb/ScanModePages.h"
#include "virtualscan/cdb/WindowPages.h"

namespace {

template <class Page>
void Fill(Page& page, std::span<const uint8_t> bytes) {
  page.SetSize(0);
  if (!bytes.empty()) page.Copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  fuzz::Check(page.GetSize() == bytes.size());
}

template <class Page>
void ReadEveryField(const Page& page) {
  for (const auto& row : Page::Table()) {
    const bool holds = page.HoldsField(row.id);
    const int32_t result = IsisGuard([&] { page.GetDataContent(row.id); });
    fuzz::Check(holds ? result == 0 : result == kVsInvalid);
  }
}

// An accessor answers, or refuses a page too short for it.
template <class Body>
void Answers(Body&& body) {
  const int32_t result = IsisGuard(std::forward<Body>(body));
  fuzz::Check(result == 0 || result == kVsInvalid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t kind = input.U8();
  const std::span<const uint8_t> bytes = input.Rest();
  switch (kind % 5) {
    case 0: {
      COxaCdbData status;
      Fill(status, bytes);
      fuzz::Check(COxaGetScannerStatusCDB::IsBatchRunning(status) == (!bytes.empty() && (bytes[0] & 0x04) != 0));
      break;
    }
    case 1: {
      COxaReadData page;
      Fill(page, bytes);
      ReadEveryField(page);
      break;
    }
    case 2: {
      COxaAdjustData page;
      Fill(page, bytes);
      ReadEveryField(page);
      Answers([&] { page.MulRateToAllLampPower(3, (kind & 0x80) != 0, 2); });
      break;
    }
    case 3: {
      COxaWindowData page;
      Fill(page, bytes);
      ReadEveryField(page);
      Answers([&] { page.GetYResolution(); });
      break;
    }
    default: {
      COxaDefineScanModeData page;
      Fill(page, bytes);
      ReadEveryField(page);
      for (uint32_t side : {0u, 1u}) {
        Answers([&] { page.GetDropOutColor(side); });
        Answers([&] { page.GetEmphasisColor(side); });
      }
      Answers([&] { page.GetReduceMoireMode(); });
      Answers([&] { page.IsDropOutOrEmphasis(); });
      break;
    }
  }
  return 0;
}
