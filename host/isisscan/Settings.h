#pragma once
// The settings of the command line sent to the driver, in the order given, each as the text of a
// tag (ZIZ_TAG_SET_ASCII): what the driver does with a text is its own rule. A page size may be
// given by its first word ("A4" for "A4 - 210 x 297 mm"), and "max" names the scanner's maximum.

#include <vector>

#include "host/isis/app/IsisHost.h"
#include "host/isisscan/ScanOptions.h"

namespace isisscan {

// Each setting is read back after it is set: a value the driver refuses, clamps or ignores (it does
// not read back as given: the same numbers, or the same text or label without regard to case) is
// put back as it was and refused. A setting that a later setting of another tag takes back (the
// driver ties the two: one resolution for both directions, no dropout colour in colour) is refused
// with the pair named: the batch would not scan as asked. false when a tag is unknown or a value is
// refused; each outcome is printed with what the driver keeps (verbose: to stdout, as --list shows
// it; otherwise only the refusals, to stderr).
bool ApplySettings(isis::IsisHost& host, const std::vector<TagSetting>& settings, bool verbose);

}  // namespace isisscan
