/*
 * Builds fontconfig rules in memory from kFontSubstitutes, loads them into the current
 * configuration, then looks up each template face to see that its free face comes back.
 * InstallFontSubstitutes does this once per process and keeps the outcome.
 */
#include "ui/FontSubstitutes.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace ui {

namespace {

std::string SubstituteRules()
{
    std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
    for (const FontSubstitute& s : kFontSubstitutes) {
        // A strong assignment: the named face is replaced even where the desktop's own rules would
        // have preferred another sans face.
        xml += std::string("  <match target=\"pattern\">\n    <test name=\"family\" qual=\"any\"><string>") +
               s.templateFace +
               "</string></test>\n    <edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>" + s.freeFace +
               "</string></edit>\n  </match>\n";
    }
    return xml + "</fontconfig>\n";
}

bool Install()
{
    if (!FcInit())
        return false;
    FcConfig* config = FcConfigGetCurrent();
    if (!config)
        return false;
    std::string rules = SubstituteRules();
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue))
        return false;
    // Loading the rules does not prove the fonts exist: fontconfig answers with the nearest face
    // it has, so the names are compared.
    for (const FontSubstitute& s : kFontSubstitutes)
        if (MatchedFontFamily(s.templateFace) != s.freeFace)
            return false;
    return true;
}

}  // namespace

bool InstallFontSubstitutes()
{
    static std::once_flag once;
    static bool installed = false;
    // A failed attempt is not repeated; later calls return the same false.
    std::call_once(once, [] { installed = Install(); });
    return installed;
}

std::string MatchedFontFamily(const std::string& face)
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face.c_str()));
    if (!pattern)
        return {};
    // FcFontMatch expects both substitutions done first, the configuration's rules and then the
    // defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string family;
    FcChar8* name = nullptr;
    // The string belongs to match, so it is copied before match is destroyed.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        family = reinterpret_cast<const char*>(name);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

}  // namespace ui
