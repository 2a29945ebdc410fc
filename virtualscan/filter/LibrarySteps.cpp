// The normal chain's steps done by the image-processing library: back-page erase, custom colour
// drop-out and emphasis, edge emphasis and binarisation. The filter decides when each runs and
// with what; the wrappers (virtualscan/imagelib/) carry the state across a page's pieces.
#include "virtualscan/filter/FilterSteps.h"
#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/image/ResCon.h"
#include "virtualscan/imagelib/Binalize.h"
#include "virtualscan/imagelib/DetectColorOrGray.h"
#include "virtualscan/imagelib/DetectSize.h"
#include "virtualscan/imagelib/Edge.h"
#include "virtualscan/imagelib/EraseBackPage.h"
#include "virtualscan/imagelib/FullColorDrop.h"
#include "virtualscan/imagelib/ReduceMoire.h"
#include "virtualscan/log/COxaLog.h"

using namespace vsfilter;

namespace {

// Custom-colour pages sent with the gamma tables: the drop-out colour and the emphasis colour.
constexpr uint32_t kCustomDropOutCode = 0x1D;
constexpr uint32_t kCustomEmphasisCode = 0x3C;

}  // namespace

// Keeps one eraser a side, made at the first piece that needs it and used again for later ones.
// The back-page setting is read only when the eraser is made, so one already held goes on with the
// setting it was given.
bool COxaFilter::EraseBackPage(COxaImageRaster& image, VSImageStatus status, VSDirection source,
                               VSDirection destination, VSSide side) {
  Log().WriteLine("COxaFilter::EraseBackPage Start");
  const COxaSetting& s = *m_Setting;
  const VSImageInfo& info = image.Info();
  if (!s.IsRemoveBackPage(destination) || info.Bps * info.Spp != 24) return true;
  // With re-sampling on, erasing is left to the re-sampling pass, and pieces of other passes go by
  // untouched.
  if (s.IsReSampling() && !IsResamplingPass(source, destination)) return true;
  if (image.GetSize() == 0) return true;
  auto& eraser = m_EraseBackPage[side];
  if (!eraser) {
    // Held locally until Init succeeds; a failure leaves the member empty, so the next piece tries
    // again instead of using a half-made eraser.
    auto made = std::make_unique<COxaEraseBackPage>(12, 4, 30);
    if (!made->Init(s.GetRemoveBackPageSetting(destination))) return false;
    eraser = std::move(made);
  }
  // Compares by the order of the enum: a status past COMPLETE_IMAGE fails before the eraser sees
  // the piece.
  if (status > COMPLETE_IMAGE || !eraser->Erase(image)) return false;
  Log().WriteLine("COxaFilter::EraseBackPage End");
  return true;
}

bool COxaFilter::CustomColorDropOut(COxaImageRaster& image, VSSide side) {
  return CustomColorDrop(image, side, true);
}

bool COxaFilter::CustomColorEmphasis(COxaImageRaster& image, VSSide side) {
  return CustomColorDrop(image, side, false);
}

// Shared body of drop-out and emphasis, which differ in the page looked up and the mode flag
// passed on. The library object lives for one call only, so nothing carries over between pieces,
// and once Initialize has succeeded each way out must call Release.
bool COxaFilter::CustomColorDrop(COxaImageRaster& image, VSSide side, bool dropOut) {
  const char* who = dropOut ? "CustomColorDropOut" : "CustomColorEmphasis";
  COxaSendData* page = m_Setting->FindGammaTable(dropOut ? kCustomDropOutCode : kCustomEmphasisCode, side);
  COxaFullColorDrop drop;
  if (!drop.Initialize()) {
    Log().Write("COxaFilter::%s Init Error", who);
    return false;
  }
  // Without a custom-colour page for this side the step still runs, with colour 0 and range 0.
  uint32_t colour = 0, range = 0;
  if (page) {
    colour = page->GetDataContent(SendDataField::CustomColor);
    range = page->GetDataContent(SendDataField::CustomRange);
  }
  if (!drop.SetFullColorDrop(&colour, dropOut ? 1 : 0, range)) {
    Log().Write("COxaFilter::%s SetFullColorDrop Error", who);
    drop.Release();
    return false;
  }
  if (!drop.FullColorDrop(image)) {
    Log().Write("COxaFilter::%s FullColorDrop Error", who);
    drop.Release();
    return false;
  }
  drop.Release();
  Log().Write("COxaFilter::%s End", who);
  return true;
}

// The COxaEdge object of a side carries the state between pieces, so they must come in page order:
// the first starts it, middle ones continue and the last finishes. A complete page is done in one
// call.
bool COxaFilter::Edge(COxaImageRaster& image, VSImageStatus status, VSDirection, VSDirection destination,
                      VSSide side) {
  if (IsCancelled(CancelSwitch::Edge, status, side)) return true;
  Log().WriteLine("COxaFilter::Edge Start");
  const uint32_t intensity = m_Setting->GetEdgeEmphasisIntensity(destination);
  // Intensity 0 means no edge emphasis; the piece passes unchanged and no edge object is made.
  if (intensity == 0) return true;
  auto& edge = m_Edge[side];
  if (!edge) {
    auto made = std::make_unique<COxaEdge>();
    if (!made->Initialize()) return false;
    edge = std::move(made);
  }
  bool done = false;
  switch (status) {
    case FIRST_IMAGE:
      edge->SetIntensity(intensity, 0);
      // An empty first piece succeeds without a Start. Whenever the object is not running, a
      // middle or last piece succeeds only if it is empty as well.
      done = image.GetSize() == 0 || edge->Start(image);
      break;
    case MIDLE_IMAGE: done = edge->Running() ? edge->Continue(image) : image.GetSize() == 0; break;
    case LAST_IMAGE: done = edge->Running() ? edge->Finish(image) : image.GetSize() == 0; break;
    case COMPLETE_IMAGE:
      edge->SetIntensity(intensity, 0);
      done = edge->Whole(image);
      break;
    default: return false;
  }
  if (done) Log().WriteLine("COxaFilter::Edge End");
  return done;
}

// Keeps one binariser a side across the pieces of a page, configured at the first piece that finds
// it unconfigured, so pieces that follow share its slice level.
bool COxaFilter::GrayToBinary(COxaImageRaster& image, VSImageStatus status, VSDirection source,
                              VSDirection destination, VSSide side) {
  Log().WriteLine("COxaFilter::GrayToBinary");
  const COxaSetting& s = *m_Setting;
  // Runs only where a multi-bit source meets a bi-level destination; other pairs pass unchanged.
  if (s.GetColorMode(side, destination) != COxaSetting::kBiLevel || !s.IsMultiBit(side, source)) return true;
  auto& binariser = m_Binalize[side];
  if (!binariser) {
    auto made = std::make_unique<COxaBinalize>();
    if (!made->Initialize()) return false;
    binariser = std::move(made);
  }
  if (!binariser->IsConfigured()) {
    // The level comes from the destination window's brightness, and the same value is passed for
    // both level arguments.
    const uint8_t level =
        BrightnessToSliceLevel(static_cast<uint8_t>(WindowValue(s, destination, side, WindowField::Brightness)));
    binariser->Configure(s.IsHalftone(side, destination), level, level, 0);
  }
  const VSImageInfo& info = image.Info();
  // Only 8-bit gray pieces have anything to binarise.
  if (image.GetSize() != 0 && info.Bps == 8 && info.Spp == 1) binariser->Binalize(image);
  // Stands outside the size check above, so an empty last piece still releases the handle at the
  // page's end.
  if (status == LAST_IMAGE || status == COMPLETE_IMAGE) binariser->ReleaseHandle();
  return true;
}
