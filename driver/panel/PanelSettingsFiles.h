#pragma once
// The settings files the scan panel's work leaves in the private temporary folder: the settings the
// driver keeps while the user changes the panel, and the pre-scan's. Writing one leaves a lock file
// beside it; both go together.

#include <filesystem>

// The settings kept from the user's first change on the panel until Start or Stop.
std::filesystem::path KeptPanelSettingsFile();

// A regular file of our own making: not a link, not a device.
bool IsOwnSettingsFile(const std::filesystem::path& file);

// The file and its lock file, never following a link.
void RemoveSettingsFile(const std::filesystem::path& file);
