/*
 * Shows the property sheet of one device: it loads the page library, lets the library's export
 * pass pages to AddPage, which gathers them in a vector, and hands that vector to PropertySheetA.
 * A step that fails on the way sets *why and returns -1, and the gathered pages are destroyed
 * after the sheet has ended.
 */
#include "host/propsheet/DeviceProperties.h"

#include <cstring>
#include <vector>

#include "host/propsheet/PropertyPageAbi.h"
#include "platform/library/Library.h"
#include "platform/ui/PropertySheet.h"

namespace propsheet {

namespace {

using namespace platform::ui;

constexpr const char* kPageLibraryFolder = "M470";
constexpr const char* kPageLibrary = "M470CPL.dll";
// A sheet takes this many pages at most, as the system's does.
constexpr size_t kMaxPages = 100;

// data carries the address of the caller's vector. A null page or one past the hundredth is
// refused, and only an accepted page is destroyed by ShowDeviceProperties.
platform::BOOL AddPage(HPROPSHEETPAGE page, platform::LPARAM data) {
  auto* pages = reinterpret_cast<std::vector<HPROPSHEETPAGE>*>(data);
  if (!page || pages->size() >= kMaxPages) return platform::FALSE_;
  pages->push_back(page);
  return platform::TRUE_;
}

// A field filled to its last byte has no ending zero, so the search stops at size and the whole
// field is taken.
std::string BoundedText(const char* text, size_t size) {
  const void* end = std::memchr(text, 0, size);
  return std::string(text, end ? static_cast<const char*>(end) - text : size);
}

}  // namespace

std::string SheetCaption(const StiDeviceInformation& device) {
  return BoundedText(device.description, sizeof device.description) + " Properties";
}

int ShowDeviceProperties(const StiDeviceInformation& device, std::string* why) {
  platform::library::LoadResult loaded = platform::library::Library::Load(kPageLibraryFolder, kPageLibrary);
  if (!loaded) {
    *why = "the property page library cannot be loaded: " + loaded.Error();
    return -1;
  }
  platform::library::Library library = loaded.Take();
  auto* enumPages = library.Resolve<EnumStiPropPagesFn>(kEnumStiPropPagesExport);
  if (!enumPages) {
    *why = std::string(library.Path()) + " has no " + kEnumStiPropPagesExport;
    return -1;
  }
  // The library gets its own copy: what it keeps of the device lives as long as the sheet.
  StiDeviceInformation info = device;
  std::vector<HPROPSHEETPAGE> pages;
  enumPages(&info, AddPage, reinterpret_cast<platform::LPARAM>(&pages));
  if (pages.empty()) {
    *why = "the property page library gave no page for the device";
    return -1;
  }
  const std::string caption = SheetCaption(device);
  PROPSHEETHEADERA header;
  header.dwFlags = PSH_DEFAULT;
  header.pszCaption = caption.c_str();
  header.nPages = static_cast<platform::UINT>(pages.size());
  header.phpage = pages.data();
  const int result = static_cast<int>(PropertySheetA(&header));
  // Done whatever the sheet answered, so the pages are released also when it could not be shown.
  for (HPROPSHEETPAGE page : pages) DestroyPropertySheetPage(page);
  if (result < 0) *why = "the property sheet could not be shown";
  return result;
}

}  // namespace propsheet
