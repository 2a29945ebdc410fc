// One item of the device's panel page, as the tags change it: the panel-setting send with the value
// as the item's value and, for the panel counter, as the counter.
#include "driver/core/OxaDriverC.h"

void OxaDriverC::SetDevicePanelItem(uint32_t item, int32_t value) { SetPanelSetting(item, value, value); }
