// The registry of behaviour classes: a row names its class, and the classes built so far are
// found here by that name.
#include "driver/tags/TagBehaviourC.h"

#include <cstring>

#include "driver/tags/behaviours/BrightnessBehaviours.h"
#include "driver/tags/behaviours/GammaBehaviours.h"
#include "driver/tags/behaviours/ProductInfoBehaviour.h"
#include "driver/tags/behaviours/SideBehaviours.h"
#include "driver/tags/behaviours/SourceBehaviours.h"
#include "driver/tags/behaviours/ViewBehaviours.h"
#include "driver/tags/behaviours/WindowBehaviours.h"

namespace {

struct BehaviourEntryC {
  const char* className;
  std::unique_ptr<TagBehaviourC> (*make)();
};

template <class T>
std::unique_ptr<TagBehaviourC> Make() {
  return std::make_unique<T>();
}

std::unique_ptr<TagBehaviourC> Side(const char* viewed, bool back, bool setsSide = false) {
  return std::make_unique<SideViewBehaviourC>(viewed, back, setsSide);
}

const BehaviourEntryC kBehaviours[] = {
    {.className = "WindowC", .make = &Make<WindowBehaviourC>},
    {.className = "WindowCountFrontC", .make = [] { return std::unique_ptr<TagBehaviourC>(new WindowCountBehaviourC(false)); }},
    {.className = "WindowCountBackC", .make = [] { return std::unique_ptr<TagBehaviourC>(new WindowCountBehaviourC(true)); }},
    {.className = "WindowIndexedTagsC", .make = &Make<WindowIndexedTagsBehaviourC>},
    {.className = "ExtendedTagC", .make = &Make<ExtendedTagBehaviourC>},
    {.className = "DisableTagsC", .make = &Make<DisableTagsBehaviourC>},
    {.className = "FrontBackC", .make = &Make<FrontBackBehaviourC>},
    {.className = "GammaFactorLongC", .make = &Make<FactorTenthsBehaviourC>},
    {.className = "MarginLengthExC", .make = &Make<MarginLengthBehaviourC>},
    {.className = "ColorEmphasisFrontC", .make = [] { return Side("ColorEmphasis", false); }},
    {.className = "ColorEmphasisBackC", .make = [] { return Side("ColorEmphasis", true); }},
    {.className = "ColorEffectFrontC", .make = [] { return Side("ColorEffect", false); }},
    {.className = "ColorEffectBackC", .make = [] { return Side("ColorEffect", true); }},
    {.className = "DropOutFrontC", .make = [] { return Side("DropOut", false, true); }},
    {.className = "DropOutBackC", .make = [] { return Side("DropOut", true, true); }},
    {.className = "DocumentPlaceC", .make = &Make<DocumentPlaceBehaviourC>},
    {.className = "ScanningSideC", .make = &Make<ScanningSideBehaviourC>},
    {.className = "ScanTypeC", .make = &Make<ScanTypeBehaviourC>},
    {.className = "TwainScanTypeAutoC", .make = &Make<TwainScanTypeAutoBehaviourC>},
    {.className = "TwainDocumentPlaceC", .make = &Make<TwainDocumentPlaceBehaviourC>},
    {.className = "BrightnessAutoC", .make = &Make<BrightnessAutoBehaviourC>},
    {.className = "ScannerProductInfoC", .make = &Make<ProductInfoBehaviourC>},
    {.className = "GammaGrayFrontC", .make = &Make<GammaTableBehaviourC>},
    {.className = "GammaGrayBackC", .make = &Make<GammaTableBehaviourC>},
    {.className = "GammaRedFrontC", .make = &Make<GammaTableBehaviourC>},
    {.className = "GammaGreenFrontC", .make = &Make<GammaTableBehaviourC>},
    {.className = "GammaBlueFrontC", .make = &Make<GammaTableBehaviourC>},
    {.className = "GammaRedBackC", .make = &Make<GammaTableBehaviourC>},
    {.className = "GammaGreenBackC", .make = &Make<GammaTableBehaviourC>},
    {.className = "GammaBlueBackC", .make = &Make<GammaTableBehaviourC>},
    {.className = "DispDetectPageTypeAmountC",
     .make = [] { return std::unique_ptr<TagBehaviourC>(new ReversedViewBehaviourC(kPageTypeAmountView)); }},
    {.className = "DispDetectPageTypeThresholdC",
     .make = [] { return std::unique_ptr<TagBehaviourC>(new ReversedViewBehaviourC(kPageTypeThresholdView)); }},
};

}  // namespace

std::unique_ptr<TagBehaviourC> MakeTagBehaviour(const char* className) {
  if (!className) return nullptr;
  for (const BehaviourEntryC& entry : kBehaviours) {
    if (std::strcmp(entry.className, className) == 0) return entry.make();
  }
  return nullptr;
}
