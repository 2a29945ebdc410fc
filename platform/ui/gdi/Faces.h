#pragma once
// The DejaVu faces that stand in for the Windows faces programs ask for, and where their files are
// looked for: shared by the metrics table of the platform library and the painting library.

#include "platform/ui/gdi/Gdi.h"

namespace platform::ui::gdi {

inline constexpr const char* kFontDirs[] = {
    "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",      "/usr/share/fonts/TTF",
    "/usr/share/fonts/truetype",        "/usr/local/share/fonts/dejavu", "/usr/local/share/fonts",
};
inline constexpr const char* kFontFiles[] = {
    "DejaVuSans.ttf",          "DejaVuSans-Bold.ttf",         "DejaVuSans-Oblique.ttf",
    "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf",       "DejaVuSansMono-Bold.ttf",
    "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf", "DejaVuSerif.ttf",
    "DejaVuSerif-Bold.ttf",    "DejaVuSerif-Italic.ttf",      "DejaVuSerif-BoldItalic.ttf",
};

enum class Face { Sans, Mono, Serif };
constexpr const char* FamilyName(Face f) {
  return f == Face::Mono ? "DejaVu Sans Mono" : f == Face::Serif ? "DejaVu Serif" : "DejaVu Sans";
}

// The face a LOGFONT gets.
Face FaceOf(const LOGFONTA& log);
// The fields of the metrics that follow from the LOGFONT alone (weight, style, pitch, charset).
void Describe(const LOGFONTA& log, TEXTMETRICA& m);

}  // namespace platform::ui::gdi
