#pragma once
// The settings the panel's pre-scan cannot show as the scan would deliver the page.

class OxaDriverC;

// Throws -4501 (traced, naming the setting) when the pre-scan's view cannot show the page the way
// the scan delivers it: asked before the sheet is fed, so that no sheet is read for a pre-scan
// that cannot run.
void RefuseUnshownPrescan(OxaDriverC& driver);
