// Declaration orders 57-70: the last standard tags before the maker's own (preview, dialogs, yield
// procedure, buffer size, maximum time, bell, timer, job separation).
#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TwainCaps.h"
#include "framework/stdtags/StdDeviceTags.h"
#include "framework/stdtags/StdOrientationTags.h"

using namespace tagrow;

namespace {

// The 14 rows fill orders 57 to 70, so their sequence matters. A row names the kit class behind
// its tag through MakeKitTag and states only what it sets itself; a row without choices adds no
// list here. Lists with one entry leave nothing to select: Bufsize is fixed at 8192, and Bell and
// JobSepDetected at 0. MaxTime also has a single choice, but reads it from the member block, so it
// can vary by device. PreviewSpeed has no tag number, so it is known here only by its name.
const TagRowC kRows[] = {
    {.name = "PreviewResolution", .number = ISIS_TAG_PREVIEW_RESOLUTION, .kind = Kind::kRational,
     .kit = &MakeKitTag<SDKStdPreviewResolutionC>, .behaviour = "PreviewResolutionC"},
    {.name = "PreviewMode", .number = ISIS_TAG_PREVIEW_MODE, .kit = &MakeKitTag<SDKStdPreviewModeC>,
     .behaviour = "PreviewModeC"},
    {.name = "PreviewSpeed", .kit = &MakeKitTag<SDKStdPreviewSpeedC>, .behaviour = "PreviewSpeedC",
     .choices = Beside<[] { return List({0, 1}, Val(1)); }>},
    {.name = "PreviewCallback", .number = ISIS_TAG_PREVIEW_CALLBACK, .kit = &MakeKitTag<SDKStdPreviewCallbackC>,
     .behaviour = "PreviewCallbackC"},
    {.name = "MoreSettings", .number = ISIS_TAG_MORE_SETTINGS, .kit = &MakeKitTag<SDKStdMoreSettingsC>,
     .behaviour = "MoreSettingsC"},
    {.name = "ExtendedDialog", .number = ISIS_TAG_EXTENDED_DIALOG, .kit = &MakeKitTag<SDKStdExtendedDialogC>,
     .behaviour = "ExtendedDialogC"},
    {.name = "YieldProc", .number = ISIS_TAG_YIELD_PROC, .kit = &MakeKitTag<SDKStdYieldProcC>,
     .behaviour = "YieldProcC"},
    {.name = "UseOldAffects", .number = ISIS_TAG_USE_OLD_AFFECTS, .kit = &MakeKitTag<SDKStdUseOldAffectsC>,
     .behaviour = "UseOldAffectsC", .choices = Beside<[] { return List({0, 1}, Val(1)); }>},
    {.name = "Bufsize", .number = ISIS_TAG_BUFSIZE, .kit = &MakeKitTag<SDKStdBufsizeC>, .behaviour = "BufsizeC",
     .choices = Beside<[] { return List({8192}, Val(8192)); }>},
    {.name = "MaxTime", .number = ISIS_TAG_MAX_TIME, .kit = &MakeKitTag<SDKStdMaxTimeC>, .behaviour = "MaxTimeC",
     .choices = Beside<[] { return One(Mb(&DriverMembersC::m_MaxTime)); }>},
    {.name = "Bell", .number = ISIS_TAG_BELL, .kit = &MakeKitTag<SDKStdBellC>, .behaviour = "BellC",
     .choices = Beside<[] { return List({0}, Val(0)); }>},
    {.name = "DisableTimer", .number = ISIS_TAG_DISABLE_TIMER, .kit = &MakeKitTag<SDKStdDisableTimerC>,
     .behaviour = "DisableTimerC"},
    {.name = "JobSepDetected", .number = ISIS_TAG_JOB_SEP_DETECTED, .kit = &MakeKitTag<SDKStdJobSepDetectedC>,
     .behaviour = "JobSepDetectedC", .choices = Beside<[] { return List({0}, Val(0)); }>,
     .twainCap = twaincap::kJobSepDetected},
    {.name = "DetectJobSep", .number = ISIS_TAG_DETECT_JOB_SEP, .kit = &MakeKitTag<SDKStdDetectJobSepC>,
     .behaviour = "DetectJobSepC", .saved = Saved::kYes, .restore = Restore::kNotice},
};

}  // namespace

// Gives a view of the static table, not a copy. Other catalogue files also call their table kRows;
// the unnamed namespace keeps those names apart, so this function needs a name of its own.
std::span<const TagRowC> PreviewJobTagRows() { return kRows; }
