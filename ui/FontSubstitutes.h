#pragma once
// The Windows faces the templates name, mapped to metric-compatible free faces, so that a dialog
// unit keeps the width its template was designed for in every screen-size class.
#include <string>

namespace ui {

// The face each template face is drawn with.
struct FontSubstitute {
    const char* templateFace;
    const char* freeFace;
};
inline constexpr FontSubstitute kFontSubstitutes[] = {
    {"Microsoft Sans Serif", "Liberation Sans"}, {"MS Shell Dlg", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},        {"Arial", "Liberation Sans"},
    {"Lucida Console", "DejaVu Sans Mono"},
};

// Registers the substitutes in the process's fontconfig configuration. Call it once, before the
// toolkit loads its first font (the application base and the test main do); later calls do nothing.
// False when fontconfig refuses the rules or the free face is not installed (fonts-liberation2).
bool InstallFontSubstitutes();

// The family fontconfig gives for a face name in this process ("" when it finds none).
std::string MatchedFontFamily(const std::string& face);

}  // namespace ui
