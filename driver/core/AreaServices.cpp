// The scan area's availability: the area the user draws gives way to what the page steps find on
// the sheet.
#include "driver/core/DriverTagValues.h"
#include "driver/core/OxaDriverC.h"

bool OxaDriverC::IsAreaAvailable() {
  if (pM->m_AreaSupported == 0) return false;
  if (TagOn(*this, "TagAutoSize")) return false;
  if (TagOn(*this, "TagSpreadSize") && !TagOn(*this, "ScanningSide") && !TagOn(*this, "TagBlankSkip")) return false;
  return !TagOn(*this, "RecognizeDirection") && !TagOn(*this, "OxaDeskew");
}
