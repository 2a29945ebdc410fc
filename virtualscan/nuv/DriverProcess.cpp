#include "virtualscan/nuv/DriverProcess.h"

int32_t COxaDriverProcess::ReadFromDevice(const VsCommand& c) {
  // A failure that brings no sense of its own must not hand the driver an earlier command's.
  m_Frame.SetSensePage(SCANNER, COxaRequestSenseData());
  const int32_t result = m_Frame.PassIn(c);
  if (result == 0) return 0;
  const COxaRequestSenseData sense = m_Frame.GetSensePage(SCANNER);
  const bool reported = sense.GetSize() >= COxaRequestSenseData::kSize &&
                        (sense.IsILISet() || sense.GetDataContent(SenseField::SenseKey) != 0);
  if (!reported) return result;
  m_Frame.SetSensePage(DRIVER, sense);
  return kVsSenseForDriver;
}
