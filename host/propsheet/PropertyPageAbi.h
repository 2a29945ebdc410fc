#pragma once
// What a scanner property sheet and a device's property-page library say to each other: the sheet
// loads the library, calls its one export with the device and a callback, and the library hands
// each page it made to the callback.

#include "host/sti/Sti.h"
#include "platform/ui/PropertySheet.h"

// Takes a page into the sheet; FALSE when the sheet does not take it (the library then destroys it).
using LPFNADDPROPSHEETPAGE = platform::BOOL (*)(platform::ui::HPROPSHEETPAGE page, platform::LPARAM data);

// The export: TRUE when it added its pages.
using EnumStiPropPagesFn = platform::BOOL(StiDeviceInformation* device, LPFNADDPROPSHEETPAGE addPage,
                                          platform::LPARAM data);
inline constexpr const char* kEnumStiPropPagesExport = "EnumStiPropPages";
