#pragma once
// The pre-hooks the rows of HandleMessageTable name: driver messages in DriverMessageHooks.cpp,
// tag and choice messages in TagMessageHooks.cpp. See MessageHookTable.h for their contract.

#include "driver/core/MessageHookTable.h"

namespace prehook {

// ---- Driver messages ----
bool ClearPageSizeFlag(MessageHookCall& call);
bool PassOn(MessageHookCall& call);
bool Permissions(MessageHookCall& call);
bool ReadGammaFile(MessageHookCall& call);
bool ScanAheadClear(MessageHookCall& call);
bool SendGamma(MessageHookCall& call);
bool SendGammaThenPassOn(MessageHookCall& call);
bool SetNext(MessageHookCall& call);
bool Stack(MessageHookCall& call);
bool NewStack(MessageHookCall& call);
bool NewPage(MessageHookCall& call);
bool EndZone(MessageHookCall& call);
bool EndStack(MessageHookCall& call);
bool GetString(MessageHookCall& call);
bool SwapWindows(MessageHookCall& call);
bool SettingsDialog(MessageHookCall& call);
bool MoreDialog(MessageHookCall& call);
bool ExtendedDialog(MessageHookCall& call);

// ---- Tag and choice messages ----
bool TagGetLong(MessageHookCall& call);
bool TagGetAscii(MessageHookCall& call);
bool TagGetRational(MessageHookCall& call);
bool TwainCapability(MessageHookCall& call);
bool TagSaveValue(MessageHookCall& call);
bool TagRestoreValue(MessageHookCall& call);
bool TagSetAscii(MessageHookCall& call);
bool TagSetLong(MessageHookCall& call);
bool TagGetLongDefault(MessageHookCall& call);
bool SaveFile(MessageHookCall& call);
bool RestoreFile(MessageHookCall& call);
bool ChoiceGetCount(MessageHookCall& call);
bool ChoiceGetLong(MessageHookCall& call);

}  // namespace prehook
