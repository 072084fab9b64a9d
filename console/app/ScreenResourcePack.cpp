/*
 * Picks one of four resource libraries by screen size, loads it from the install folder and fills
 * the start-up records from it, along with a list font that fontconfig gets for this process
 * alone. LoadScreenResourcePack does this in order: stored setting, install folder, font, size
 * class, library, identifier tables, list font. A failure up to the tables returns 0, and a font
 * already added then stays until FreeScreenResourcePack or the next load removes it. Loading,
 * ScreenPack and FreeScreenResourcePack share one module object.
 */
#include "console/app/ScreenResourcePack.h"

#include "console/app/records/StartupRecords.h"
#include "platform/RegistryRoutines.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/screen/ColorBrushTable.h"
#include "platform/TextCodec.h"
#include "ui/ResourceModule.h"

#include <wx/display.h>
#include <wx/gdicmn.h>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

// Built on the first call and kept for the life of the process, so the address stored in the
// records' packModule stays the same across Unload and Load.
ui::ResourceModule& Pack()
{
    static ui::ResourceModule pack;
    return pack;
}

// Without this an install folder such as "A&B" would make the fontconfig rule malformed; it goes
// in as "A&amp;B". Each input character is handled once, so the ampersands added here are not
// escaped again.
std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The toolkit draws through Pango, which keeps its own list of fontconfig's fonts: told to read it
// again. Found at run time (the toolkit has loaded it), so no Pango headers are needed.
void TellFontMap()
{
    using GetDefaultFn = void* (*)();
    using ConfigChangedFn = void (*)(void*);
    auto getDefault = reinterpret_cast<GetDefaultFn>(dlsym(RTLD_DEFAULT, "pango_cairo_font_map_get_default"));
    auto changed = reinterpret_cast<ConfigChangedFn>(dlsym(RTLD_DEFAULT, "pango_fc_font_map_config_changed"));
    // Either lookup gives null when the library is not in the process; there is then no font list
    // to refresh, and nothing is called.
    if (getDefault && changed)
        if (void* map = getDefault())
            changed(map);
}

// stat follows symbolic links, so a link to a regular file passes, while a directory or a missing
// path does not.
bool IsFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool AddProcessFont(const std::string& path, const std::string& family)
{
    if (!IsFile(path) || !FcInit())
        return false;
    FcConfig* config = FcConfigGetCurrent();
    if (!config)
        return false;
    // The family is given to the file as it is scanned.
    const std::string rule = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                             "<fontconfig>\n  <match target=\"scan\">\n    <test name=\"file\"><string>" +
                             XmlEscaped(path) +
                             "</string></test>\n    <edit name=\"family\" mode=\"assign\" binding=\"same\"><string>" +
                             XmlEscaped(family) + "</string></edit>\n  </match>\n</fontconfig>\n";
    // The rule tests for this one path, so other fonts keep their own family names.
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rule.c_str()), FcTrue))
        return false;
    // Must follow the rule: a scan rule acts only while a file is being scanned, so a file added
    // first would keep the family name written in it.
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())))
        return false;
    TellFontMap();
    return true;
}

// Clears fontconfig's whole set of application fonts, whoever in the process added them, then has
// the toolkit's map drop them too.
void RemoveProcessFonts()
{
    if (FcConfig* config = FcConfigGetCurrent()) {
        FcConfigAppFontClear(config);
        TellFontMap();
    }
}

std::string ScreenPackFileName(int sizeClass)
{
    static const char* const kSuffix[] = {"LO", "ML", "MH", "HI"};
    // Guards the index into kSuffix; class 2, for example, gives "libFacepack120MH.so".
    if (sizeClass < 0 || sizeClass > 3)
        return {};
    return std::string("libFacepack120") + kSuffix[sizeClass] + ".so";
}

int ChooseScreenSizeClass()
{
    const wxRect primary = wxDisplay(0u).GetGeometry();
    return ChooseScreenSizeClassForHeight(primary.height);
}

ui::ResourceModule& ScreenPack()
{
    return Pack();
}

int LoadScreenResourcePack(StartupRecords& records, DesktopValues& desktop)
{
    // Set before the read, so that a missing setting leaves 0 here and not an older value.
    desktop.GlobalScreenSize = 0;
    uint32_t stored = 0;
    if (!ReadRegistryDword(USER_KEY_PATH_APP, "GlobalScreenSize", stored))
        return 0;
    desktop.GlobalScreenSize = static_cast<int32_t>(stored);
    std::memset(&records.ScreenResources, 0, sizeof records.ScreenResources);

    char install[APP_PATH_SIZE] = {};
    if (ReadRegistryString(MACHINE_KEY_PATH_APP, "InstallDirectory", install, sizeof install) != 1)
        return 0;
    // snprintf returns the length the full path needs, so a result equal to the buffer size
    // already means a cut path. The load fails then, since a cut path would name another file.
    if (std::snprintf(records.ScreenResources.fontPath, sizeof records.ScreenResources.fontPath, "%s/%s", install,
                      LIST_FONT_FILE_NAME) >= int(sizeof records.ScreenResources.fontPath))
        return 0;
    // The store and the record keep Windows-1252 text; the file system takes UTF-8.
    const std::string installOnDisk = platform::Cp1252ToUtf8(install);
    // Drops the font of an earlier load, so that loading again does not register it twice.
    RemoveProcessFonts();
    if (!AddProcessFont(platform::Cp1252ToUtf8(records.ScreenResources.fontPath), LIST_FONT_FACE))
        return 0;

    const int automatic = ChooseScreenSizeClass();
    if (automatic < 0)
        return 0;
    records.ConsoleScreenSizeClass = ApplyScreenSizeOverride(automatic, stored);

    ui::ResourceModule& pack = Pack();
    pack.Unload();
    if (!pack.Load(installOnDisk + "/" + ScreenPackFileName(records.ConsoleScreenSizeClass))) {
        std::fprintf(stderr, "screen pack: %s\n", pack.Error().c_str());
        return 0;
    }
    using GetResourceIdsFn = int (*)(int32_t*, int32_t*, int32_t*);
    auto fill = reinterpret_cast<GetResourceIdsFn>(pack.Symbol("FACEPACK_GetResourceIDs"));
    // The library writes straight into the records' three tables; an answer of 0 counts as
    // failure, and the library is let go before packModule is ever set.
    if (!fill || fill(records.DialogIdTable, records.BitmapIdTable, records.IconIdTable) == 0) {
        pack.Unload();
        return 0;
    }
    records.ScreenResources.packModule = &pack;
    std::snprintf(records.ScreenResources.faceName, sizeof records.ScreenResources.faceName, "%s", LIST_FONT_FACE);
    // Class 0 gives 8 points and class 3 gives 11.
    records.ScreenResources.pointSize = 8 + records.ConsoleScreenSizeClass;
    records.ScreenResources.sizeClass = records.ConsoleScreenSizeClass;

    // The views' list font; when it cannot be made the pointer stays null and the start goes on.
    SetListFontForClass(records.ConsoleScreenSizeClass);
    records.ConsoleListFont = nullptr;
    const wxFont font = MakeListFont();
    // A font request can be met with a substitute face, so the name is compared as well; a
    // substitute leaves the pointer null.
    if (font.IsOk() && font.GetFaceName() == LIST_FONT_FACE) {
        std::snprintf(records.ConsoleListFontData.faceName, sizeof records.ConsoleListFontData.faceName, "%s",
                      LIST_FONT_FACE);
        records.ConsoleListFontData.pointSize = records.ScreenResources.pointSize;
        records.ConsoleListFontData.pixelHeight = font.GetPixelSize().y;
        // Points into records itself, so a copy of the struct would still refer to the font data
        // of the original.
        records.ConsoleListFont = &records.ConsoleListFontData;
    }
    return 1;
}

void FreeScreenResourcePack(StartupRecords& records)
{
    // A filled path means a load got at least as far as naming the font file, even if it failed
    // later, so the font is removed in that case too.
    if (records.ScreenResources.fontPath[0] != '\0')
        RemoveProcessFonts();
    records.ScreenResources.packModule = nullptr;
    Pack().Unload();
}
