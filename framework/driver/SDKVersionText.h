#pragma once
// The framework's version text, which the about dialog shows.

const char* SDKGetVersionText() noexcept;
