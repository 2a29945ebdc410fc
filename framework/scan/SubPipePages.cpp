/*
 * Collects a page from the input queue into the manager's image and, once the page is complete,
 * sends it on through an engine or a plain replay. Configuration comes first and decides which
 * engines exist; then a loop takes items one by one, and the current phase decides what an item
 * means. Items that are not part of the image are held while the page builds up and follow the
 * image out. When a step fails, the rest of the scan is taken from the input before the error is
 * reported. The run's last item is returned to the caller, not put into the output.
 */
#include "framework/scan/SubPipePages.h"

#include <algorithm>
#include <numeric>

#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/entry/SDKErrorText.h"
#include "framework/scan/SDKMiniModule.h"
#include "framework/tags/SDKTagBaseC.h"

namespace {

// Tags of the page image.
constexpr int32_t kImageTags[] = {256, 257, 258, 259, 262, 266, 274, 277, 284, 286, 287, 292, 4922};
// The two resolutions are not in kImageTags: they arrive as rationals, and the loop packs them
// into one value before the manager gets them.
enum : int32_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotoMetric = 262,
  kTagSamplesPerPixel = 277,
  kTagXResolution = 282,
  kTagYResolution = 283,
  kTagPlanarConfiguration = 284,
  kTagConfigText = 5408,
  kTagConfigSwitch = 5409,
};
// The replay module's message that starts the delivery of its image.
constexpr uint32_t kMessageDeliver = 30292;
constexpr int32_t kPipeBufferBytes = 8192;
// Reported when an IPComError stops Configure; the same exception during the page loop becomes
// ZIZ_ERR_SOFTWARE.
constexpr int32_t kConfigureFailed = -4614;

bool IsImageTag(int32_t tag) { return std::find(std::begin(kImageTags), std::end(kImageTags), tag) != std::end(kImageTags); }

// A batch separator is an error item too, but it does not end the scan; an error with another code
// does.
bool IsEnd(const SDKMsgC& item) {
  if (item.GetType() == SDK_MSG_SCAN_DONE) return true;
  const SDKMsgErrorC* error = SDKMsgAsError(&item);
  return error && error->GetCode() != ZIZ_ERR_BATCHSEP;
}

bool IsSeparator(const SDKMsgC& item) {
  const SDKMsgErrorC* error = SDKMsgAsError(&item);
  return error && error->GetCode() == ZIZ_ERR_BATCHSEP;
}

// Keep this in step with SendThroughModule: a type accepted here but without a case there would be
// dropped silently after a page.
bool IsTag(int32_t type) { return type == SDK_MSG_TAG_LONG || type == SDK_MSG_TAG_ASCII || type == SDK_MSG_TAG_RAT; }

}  // namespace

// Packs a resolution into 32 bits, numerator in the low half and denominator in the high half.
// Negative parts become 0 and both are brought down to 32767 at most, so neither half runs into
// the other: 300/1 gives 300 + 65536 = 65836.
uint32_t SDKPackImageResolution(int32_t numerator, int32_t denominator) {
  int64_t n = std::max(numerator, 0), d = std::max(denominator, 0);
  constexpr int64_t kMax = 32767;
  if (n > kMax || d > kMax) {
    // Reducing loses nothing, so it is tried first: 600000/1000 becomes 600/1 and needs no
    // scaling.
    if (const int64_t g = std::gcd(n, d); g > 1) {
      n /= g;
      d /= g;
    }
    // Still too large after reducing: both parts are scaled so that the larger becomes 32767, with
    // rounding. 3000001/10000 becomes 32767/109, about 300.6. The products stay far inside 64
    // bits.
    if (n > kMax || d > kMax) {
      const int64_t larger = std::max(n, d);
      n = (n * kMax + larger / 2) / larger;
      d = (d * kMax + larger / 2) / larger;
    }
  }
  return static_cast<uint32_t>(n) | static_cast<uint32_t>(d) << 16;
}

SDKSubPipePages::SDKSubPipePages(SDKDriverBaseC& driver, CIPManager& manager, SDKQueueC& input, SDKQueueC& output,
                                 const SDKPipeLink& mini)
    : m_Driver(driver), m_Manager(manager), m_Input(input), m_Output(output), m_Mini(mini) {}

// Reads the driver's tags once, before the first item is taken. With no feature on it returns
// before an engine is made, so EndPage replays the pages unchanged.
void SDKSubPipePages::Configure() {
  using enum SDKStdTagId;
  const auto on = [&](SDKStdTagId id) { return m_Driver.StdLong(id, 0) != 0; };
  // The second argument counts only when the tag does not exist; a tag that holds 0 gives 0.
  const auto longByName = [&](const char* name, int32_t missing) {
    SDKTagBaseC* tag = m_Driver.FindTagByName(name);
    return tag ? tag->GetLong(0) : missing;
  };
  const auto textByName = [&](const char* name) -> const char* {
    SDKTagBaseC* tag = m_Driver.FindTagByName(name);
    return tag ? tag->GetAscii() : nullptr;
  };
  SDKTagBaseC* configSwitch = m_Driver.FindTag(kTagConfigSwitch);
  const bool config = configSwitch && configSwitch->GetLong(0) != 0;
  const bool barcode = on(kBarcodeEnabled), patch = on(kPatchcodeEnabled);
  const bool deskew = on(kDeskew), border = on(kBlackBorderRemoval);
  m_Feature = config || barcode || patch || deskew || border;
  if (!m_Feature) {
    m_Manager.Message(3);
    return;
  }
  m_Manager.Message(1);
  SDKTagBaseC* configText = config ? m_Driver.FindTag(kTagConfigText) : nullptr;
  m_Manager.SetConfigText(configText ? configText->GetAscii() : nullptr);
  if (barcode) {
    m_Manager.SetBarcodeText(textByName("BarcodeParameters"));
    m_Driver.LoadBarcodeSymbologies();
  } else {
    // The manager is the driver's and outlives this run, so the off case is written as well,
    // instead of leaving what an earlier scan had set.
    m_Manager.SetBarcodeText(nullptr);
    m_Manager.ClearSymbologies();
  }
  m_Manager.SetPatchText(patch, patch ? textByName("PatchcodeParameters") : nullptr);
  m_Manager.SetProcessing({.deskew = longByName("Deskew", 0),
                           .fillColour = longByName("DeskewFillColor", 0),
                           .direction = longByName("DeskewDirection", 0),
                           .blackBorder = longByName("BlackBorderRemoval", 0),
                           .colourThreshold = longByName("BlackBorderColorThreshold", 97),
                           .colourContrast = longByName("BlackBorderColorContrast", 100),
                           .greyThreshold = longByName("BlackBorderGreyThreshold", 70),
                           .greyContrast = longByName("BlackBorderGreyContrast", 100)});
  // EndPage picks between these by what exists. With only the config switch on there is m_Full but
  // no m_Processing, so pages other than 1 bit, 1 sample are replayed. With only barcode on there
  // is neither: pages are replayed and then recognized.
  if (config || deskew || border) m_Full = m_Manager.CreateEngine(false);
  if (deskew || border) m_Processing = m_Manager.CreateEngine(true);
  if (barcode || patch) m_Recognition = m_Manager.CreateBarcodeEngine();
}

// Call this only while the scan's end is still in the input; a second drain would look for an item
// that is already gone. m_EndTaken records that.
std::unique_ptr<SDKMsgC> SDKSubPipePages::DrainWithError(int32_t code) {
  m_Driver.DrainUntilScanEnd(m_Input);
  m_EndTaken = true;
  return std::make_unique<SDKMsgErrorC>(code);
}

std::unique_ptr<SDKMsgC> SDKSubPipePages::EndWithError(int32_t code) {
  // The scan thread may still be putting pages in: they are taken, so it can finish.
  if (!m_EndTaken) return DrainWithError(code);
  return std::make_unique<SDKMsgErrorC>(code);
}

// The caller puts the returned item into the output after it has closed the mini module, so
// nothing of a page can come after it. A throw from a drain leaves this method, and the caller
// makes the last item from it.
std::unique_ptr<SDKMsgC> SDKSubPipePages::Run() {
  try {
    Configure();
  } catch (const IPComError&) {
    // No item has been taken yet at this point, so the drain needs no look at m_EndTaken.
    return DrainWithError(kConfigureFailed);
  } catch (...) {
    return DrainWithError(IsisCaughtCode());
  }
  std::unique_ptr<SDKMsgC> last;
  try {
    last = Loop();
  } catch (const IPComError&) {
    last = EndWithError(ZIZ_ERR_SOFTWARE);
  } catch (int code) {
    // The code sent on has to be negative to count as a failure: a thrown 0 or 5 is reported as
    // ZIZ_ERR_SOFTWARE, a thrown -3 stays -3.
    last = EndWithError(code < 0 ? code : ZIZ_ERR_SOFTWARE);
  } catch (...) {
    last = EndWithError(IsisCaughtCode());
  }
  // This is also the normal way out: when the scan's end follows the last page directly, Loop
  // returns in kAfterPage with that page's image still open.
  if (m_ImageOpen) m_Manager.CloseImage();
  m_ImageOpen = false;
  m_Held.clear();
  return last;
}

// Turns a queued tag into a call of the mini module. The text belongs to the item and the rational
// is a local, so the pointers passed are good only for the length of the call.
void SDKSubPipePages::SendThroughModule(const SDKMsgC& item) {
  void* instance = m_Mini.instance;
  switch (item.GetType()) {
    case SDK_MSG_TAG_LONG: {
      const auto& tag = static_cast<const SDKMsgTagLongC&>(item);
      SDKMiniFilterProc(instance, ZIZ_TAG_SET_LONG, tag.GetTag(), tag.GetValue());
      break;
    }
    case SDK_MSG_TAG_ASCII: {
      const auto& tag = static_cast<const SDKMsgTagAsciiC&>(item);
      SDKMiniFilterProc(instance, ZIZ_TAG_SET_ASCII, tag.GetTag(), reinterpret_cast<intptr_t>(tag.GetText()));
      break;
    }
    case SDK_MSG_TAG_RAT: {
      const auto& tag = static_cast<const SDKMsgTagRatC&>(item);
      IsisRational value{.numerator = tag.GetNumerator(), .denominator = tag.GetDenominator()};
      SDKMiniFilterProc(instance, ZIZ_TAG_SET_RATIONAL, tag.GetTag(), reinterpret_cast<intptr_t>(&value));
      break;
    }
    // Held items that are not tags end here when a page is completed; Separator, in contrast,
    // passes held items on whole.
    default:
      break;
  }
}

// Delivers the page when no engine applies: a replay module is bound to the manager's image,
// m_Mini is linked behind it, and runPipe moves the data.
void SDKSubPipePages::Replay() {
  const SDKSubPipeRuntime& runtime = SDKGetSubPipeRuntime();
  SDKPipeLink link{};
  int32_t code = runtime.openModule(0, "FROMPIXM", &link, 0);
  if (code >= 0) code = runtime.bindModule(&link, 0, m_Manager.GetImage());
  if (code < 0 || !link.messageFunc) {
    // The closer below does not exist yet, so a link that was opened but could not be used is
    // closed by hand.
    if (link.instance) runtime.closeModule(&link);
    SDKShowErrorBox(nullptr, code < 0 ? code : ZIZ_ERR_SOFTWARE);
    IsisThrow(code < 0 ? code : ZIZ_ERR_SOFTWARE);
  }
  // Runs on the throw after runPipe too. m_Mini is unlinked before the close because it is needed
  // again for the held tags and later pages; the caller closes it.
  struct Closer {
    const SDKSubPipeRuntime& runtime;
    SDKPipeLink& link;
    ~Closer() {
      link.messageFunc(link.instance, ZIZ_DRV_SETNEXT, 0, 0);
      runtime.closeModule(&link);
    }
  } closer{runtime, link};
  for (int32_t tag : {kTagSamplesPerPixel, kTagBitsPerSample, kTagPhotoMetric, kTagPlanarConfiguration}) {
    intptr_t value = 0;
    m_Manager.GetImageTag(tag, &value);
    link.messageFunc(link.instance, ZIZ_TAG_SET_LONG, tag, value);
  }
  // A page marked raw is announced with 1 whatever its compression tag said. Otherwise the page's
  // own value is used: 4 if the tag gave 4, and 1 if no tag came, since the loop resets it for
  // each page.
  link.messageFunc(link.instance, ZIZ_TAG_SET_LONG, kTagCompression, m_RawPage ? 1 : m_Compression);
  link.messageFunc(link.instance, ZIZ_DRV_SETNEXT, reinterpret_cast<intptr_t>(&m_Mini), 0);
  link.messageFunc(link.instance, kMessageDeliver, 12816, 0x8000);
  uint8_t buffer[kPipeBufferBytes];
  code = runtime.runPipe(&link, buffer, kPipeBufferBytes);
  if (code < 0) IsisThrow(code);
}

// The engine passed in only supplies the configuration; the work is done by a new engine and page
// object made for this one page.
void SDKSubPipePages::ProcessWithEngine(IPEngine& configured) {
  auto page = IPCreate<IPPage>(ipclass::kPage, ipinterface::kPage);
  page->SetImage(m_Manager.GetImage());
  auto engine = IPCreate<IPEngine>(ipclass::kEngine, ipinterface::kEngine);
  engine->SetConfig(configured.GetConfig());
  std::shared_ptr<IPPage> processed = engine->Process(page);
  SDKPipeLink* link = processed ? processed->DeliveryLink() : nullptr;
  // Ends the scan: Run turns this exception into ZIZ_ERR_SOFTWARE.
  if (!link || !link->messageFunc) throw IPComError(ipinterface::kPage);
  const SDKSubPipeRuntime& runtime = SDKGetSubPipeRuntime();
  link->messageFunc(link->instance, ZIZ_DRV_SETNEXT, reinterpret_cast<intptr_t>(&m_Mini), 0);
  uint8_t buffer[kPipeBufferBytes];
  const int32_t code = runtime.runPipe(link, buffer, kPipeBufferBytes);
  // Unlinking and closing come before the code is checked, so a failed pipe does not leave the
  // module open or m_Mini attached.
  link->messageFunc(link->instance, ZIZ_DRV_SETNEXT, 0, 0);
  runtime.closeModule(link);
  if (code < 0) IsisThrow(code);
}

// Works on the manager's image, not on the page ProcessWithEngine got back. The results go to the
// mini module, so this has to run before the page's window done.
void SDKSubPipePages::Recognize() {
  auto engine = IPCreate<IPEngine>(ipclass::kEngine, ipinterface::kEngine);
  engine->SetConfig(m_Recognition->GetConfig());
  auto page = IPCreate<IPPage>(ipclass::kPage, ipinterface::kPage);
  page->SetImage(m_Manager.GetImage());
  std::shared_ptr<IPPage> results = engine->Process(page);
  if (!results) throw IPComError(ipinterface::kPageResults);
  m_Manager.ReportResults(*results, &SDKMiniFilterProc, m_Mini.instance);
}

// Only a failure of EndImage comes back as a code; later failures throw. The order is fixed:
// image, recognition results, held tags, window done.
int32_t SDKSubPipePages::EndPage() {
  if (const int32_t code = m_Manager.EndImage(); code < 0) return code;
  intptr_t spp = 0, bps = 0;
  m_Manager.GetImageTag(kTagSamplesPerPixel, &spp);
  m_Manager.GetImageTag(kTagBitsPerSample, &bps);
  IPEngine* engine = spp == 1 && bps == 1 ? m_Full.get() : m_Processing.get();
  if (engine) {
    ProcessWithEngine(*engine);
  } else {
    Replay();
  }
  if (m_Recognition) Recognize();
  for (const std::unique_ptr<SDKMsgC>& item : m_Held) SendThroughModule(*item);
  m_Held.clear();
  m_Output.Put(std::make_unique<SDKMsgWindowDoneC>());
  return 0;
}

// Closes a page cut short by a separator. Nothing of it has reached the output yet, since a page
// is sent only by EndPage, so the window start is put here. The collected image is not delivered.
void SDKSubPipePages::Separator(std::unique_ptr<SDKMsgC> error) {
  m_Manager.EndImage();
  m_Output.Put(std::make_unique<SDKMsgWindowStartC>(1));
  if (m_Phase == Phase::kData) {
    m_Output.Put(std::make_unique<SDKMsgTagLongC>(kSDKTagSeparatorData, 0));
    m_Output.Put(SDKMsgDataVarC::Create(0));
  }
  for (std::unique_ptr<SDKMsgC>& item : m_Held) {
    const SDKMsgTagLongC* tag = SDKMsgAsTagLong(item.get());
    // A fresh tag with value 1 follows the loop, so a held one is left out and the application
    // sees it once.
    if (tag && tag->GetTag() == ISIS_TAG_JOB_SEP_DETECTED) continue;
    m_Output.Put(std::move(item));
  }
  m_Held.clear();
  m_Output.Put(std::make_unique<SDKMsgTagLongC>(ISIS_TAG_JOB_SEP_DETECTED, 1));
  m_Output.Put(std::move(error));
  // The image stays open in this phase; the next item that leaves it, or Run, closes it.
  m_Phase = Phase::kAfterPage;
}

std::unique_ptr<SDKMsgC> SDKSubPipePages::Loop() {
  for (;;) {
    std::unique_ptr<SDKMsgC> item = m_Input.Get(-1, {}, 0);
    // A queue that gives no item is reported as a cancel, and without a drain.
    if (!item) return std::make_unique<SDKMsgErrorC>(ZIZ_ERR_CANCEL);
    const int32_t type = item->GetType();
    if (IsEnd(*item)) {
      // Set before a scan done inside a page is thrown on below, so that EndWithError does not
      // drain an input whose end is already taken.
      m_EndTaken = true;
      // Inside a page the scan's end is out of order (below).
      if (type != SDK_MSG_SCAN_DONE || (m_Phase != Phase::kTags && m_Phase != Phase::kData)) return item;
    }
    const SDKMsgTagLongC* tagLong = SDKMsgAsTagLong(item.get());
    switch (m_Phase) {
      case Phase::kWaiting:
        if (type == SDK_MSG_WINDOW_START) {
          if (const int32_t code = m_Manager.OpenImage(); code < 0) return DrainWithError(code);
          m_ImageOpen = true;
          // Both values describe one page only; without the reset, a page that sends no
          // compression tag would be replayed with the previous page's value.
          m_Compression = 1;
          m_RawPage = false;
          m_Phase = Phase::kTags;
        } else if (type == SDK_MSG_WINDOW_DONE || type == SDK_MSG_DATA) {
          IsisThrow(ZIZ_ERR_SOFTWARE);
        } else if (IsSeparator(*item)) {
          // Between pages a separator only passes: the batch goes on after it.
          m_Output.Put(std::move(item));
        } else if (!(tagLong && tagLong->GetTag() == ISIS_TAG_SCAN_TYPE)) {
          // What arrives between pages is kept for the next page and comes out after that page's
          // image.
          m_Held.push_back(std::move(item));
        }
        break;
      case Phase::kTags:
      case Phase::kData: {
        if (IsSeparator(*item)) {
          Separator(std::move(item));
          break;
        }
        // A page must run window start, tags, at least one data item, window done; anything that
        // breaks this order ends the scan.
        if (type == SDK_MSG_WINDOW_START || type == SDK_MSG_SCAN_DONE ||
            (type == SDK_MSG_WINDOW_DONE && m_Phase == Phase::kTags)) {
          IsisThrow(ZIZ_ERR_SOFTWARE);
        }
        if (type == SDK_MSG_DATA) {
          // From the first data item on, image tags no longer change the manager's image: width
          // and length are dropped, others are held like ordinary tags.
          m_Phase = Phase::kData;
          const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
          if (const int32_t code = m_Manager.PutImageData(data->GetData(), static_cast<int32_t>(data->GetSize()));
              code < 0) {
            return DrainWithError(code);
          }
        } else if (type == SDK_MSG_WINDOW_DONE) {
          if (const int32_t code = EndPage(); code < 0) return DrainWithError(code);
          m_Phase = Phase::kAfterPage;
        } else if (m_Phase == Phase::kTags && tagLong && IsImageTag(tagLong->GetTag())) {
          m_Manager.SetImageTag(tagLong->GetTag(), tagLong->GetValue());
          // The value is remembered as well because Replay announces it itself instead of asking
          // the manager.
          if (tagLong->GetTag() == kTagCompression) m_Compression = static_cast<int32_t>(tagLong->GetValue());
        } else if (m_Phase == Phase::kTags && tagLong && tagLong->GetTag() == kSDKTagRawCompression) {
          m_RawPage = true;
        } else if (m_Phase == Phase::kData && tagLong &&
                   (tagLong->GetTag() == kTagImageWidth || tagLong->GetTag() == kTagImageLength)) {
          // The image has its size.
        } else if (const auto* rat = type == SDK_MSG_TAG_RAT ? static_cast<const SDKMsgTagRatC*>(item.get()) : nullptr;
                   m_Phase == Phase::kTags && rat &&
                   (rat->GetTag() == kTagXResolution || rat->GetTag() == kTagYResolution)) {
          m_Manager.SetImageTag(rat->GetTag(), SDKPackImageResolution(rat->GetNumerator(), rat->GetDenominator()));
        } else {
          m_Held.push_back(std::move(item));
        }
        break;
      }
      case Phase::kAfterPage:
        if (IsTag(type)) {
          // The page's image is already out, so a late tag need not be held.
          SendThroughModule(*item);
        } else if (type == SDK_MSG_NEXTPAGE) {
          SDKMiniFilterProc(m_Mini.instance, kSDKMessageNextPage, 0, 0);
          m_Manager.CloseImage();
          m_ImageOpen = false;
          m_Phase = Phase::kWaiting;
        } else if (IsSeparator(*item)) {
          m_Output.Put(std::move(item));
        } else {
          m_Manager.CloseImage();
          m_ImageOpen = false;
          m_Phase = Phase::kWaiting;
          // A page that follows without a next page item still starts.
          if (type == SDK_MSG_WINDOW_START) {
            if (const int32_t code = m_Manager.OpenImage(); code < 0) return DrainWithError(code);
            // The same start of a page as in kWaiting; a value added to one reset belongs in the
            // other too.
            m_ImageOpen = true;
            m_Compression = 1;
            m_RawPage = false;
            m_Phase = Phase::kTags;
          }
        }
        break;
    }
  }
}
