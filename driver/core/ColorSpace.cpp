/*
 * Forwards colour conversions to two functions resolved from a library that one mutex-guarded
 * holder keeps. The free Call functions go through DialogLibrary, which builds the wrapper on
 * first use; the wrapper throws if the function it needs was not resolved. FreeDialogLibrary
 * empties the holder, and the next call builds a new wrapper.
 */
#include "driver/core/ColorSpace.h"

#include <memory>
#include <mutex>

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/SharedFilesLoader.h"

DialogColorLibrary::DialogColorLibrary() : m_Module(LoadSharedFilesDll("derizi.dll")) {
  // A failed load leaves both pointers null, so construction still succeeds and the error comes at
  // the conversion.
  if (!m_Module.Loaded()) return;
  m_RGBtoHSV = m_Module.Resolve<RGBtoHSVFn>("ColorRGBtoHSV");
  m_HSVtoRGB = m_Module.Resolve<HSVtoRGBFn>("ColorHSVtoRGB");
}

void DialogColorLibrary::RGBtoHSV(uint32_t colour, int32_t& hue, int32_t& saturation, int32_t& value) const {
  if (!m_RGBtoHSV) OXA_THROW(kErrColorConversionMissing);
  m_RGBtoHSV(colour, &hue, &saturation, &value);
}

uint32_t DialogColorLibrary::HSVtoRGB(int32_t hue, int32_t saturation, int32_t value) const {
  if (!m_HSVtoRGB) OXA_THROW(kErrColorConversionMissing);
  return m_HSVtoRGB(hue, saturation, value);
}

namespace {

struct DialogLibraryHolder {
  std::mutex lock;
  std::unique_ptr<const DialogColorLibrary> library;
};

// Never destroyed: its library is freed by the last driver's close, never from an exit handler.
DialogLibraryHolder& Holder() {
  static DialogLibraryHolder* const holder = new DialogLibraryHolder();
  return *holder;
}

}  // namespace

// The lock covers creation and lookup, not the use of the returned reference, so no conversion may
// be running when FreeDialogLibrary is called. A wrapper whose load failed is kept too, and
// loading is not tried again until the holder is emptied.
const DialogColorLibrary& DialogLibrary() {
  DialogLibraryHolder& holder = Holder();
  std::lock_guard g(holder.lock);
  if (!holder.library) holder.library = std::make_unique<const DialogColorLibrary>();
  return *holder.library;
}

void FreeDialogLibrary() {
  DialogLibraryHolder& holder = Holder();
  std::lock_guard g(holder.lock);
  holder.library.reset();
}

void CallColorRGBtoHSV(uint32_t colour, int32_t& hue, int32_t& saturation, int32_t& value) {
  DialogLibrary().RGBtoHSV(colour, hue, saturation, value);
}

uint32_t CallColorHSVtoRGB(int32_t hue, int32_t saturation, int32_t value) {
  return DialogLibrary().HSVtoRGB(hue, saturation, value);
}
