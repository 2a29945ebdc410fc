#pragma once
// The settings the panel's pre-scan cannot make on this device, and those it makes only from a
// sheet the device keeps.

class OxaDriverC;

// Throws -4501 (traced, naming the setting) when the pre-scan needs a unit the device does not
// have (a folded-sheet merge, a flatbed fed from the panel): asked before the sheet is fed, so
// that no sheet is read for a pre-scan that cannot run.
void RefuseUnshownPrescan(OxaDriverC& driver);

// Whether the pre-scan that will run makes its page again from the sheet the device keeps (a
// black-and-white or JPEG page, whose bytes keep the levels they were read with): the sheet is
// then kept, and each view at other levels re-scans it without a new feed.
bool PrescanRemakesFromKeptSheet(OxaDriverC& driver);
