/*
 * Holds the base class of the show dialogs and the helpers they share for boxes, dates, show names
 * and files. DoModal drives a dialog's life: Create makes the window, RunModal runs it, and the
 * console keys are given back before the result is returned. The file helpers work on the disk at
 * each call and keep no cache, so two calls may differ if the folder changes between them. They
 * report failure through an empty string, an empty list, false or -1. The box set is the one state
 * shared between dialogs.
 */
#include "console/showfile/dialogs/ShowDialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "console/desktop/DesktopGlobals.h"
#include "console/prompts/PanelkitLink.h"
#include "console/records/ShowName.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/showfile/ShowPaths.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderListing.h"
#include "platform/TextCodec.h"

namespace {

ShowDialogBoxes& Boxes()
{
    // Built on first use and then shared by setter and getter. The getter hands out a reference to
    // this live set, so a caller that means to restore it later must keep a copy.
    static ShowDialogBoxes boxes{PanelkitInfoBox, PanelkitWarnBox, PanelkitErrorBox, PanelkitQuestBox};
    return boxes;
}

// "Saturday 5 December 2026  @  09:05": the day of the month without padding.
std::string DateText(const tm& local)
{
    char weekday[48];
    char monthYear[64];
    char clock[16];
    // strftime returns 0 when a text does not fit its buffer, whose content is then undefined; the
    // whole date is given up rather than shown in part.
    if (std::strftime(weekday, sizeof weekday, "%A", &local) == 0 ||
        std::strftime(monthYear, sizeof monthYear, "%B %Y", &local) == 0 ||
        std::strftime(clock, sizeof clock, "%H:%M", &local) == 0)
        return {};
    return std::string(weekday) + " " + std::to_string(local.tm_mday) + " " + monthYear + "  @  " + clock;
}

bool EndsWithShowExtension(std::string_view name)
{
    constexpr std::string_view extension(SHOW_FILE_EXTENSION);
    // Strictly longer, so a file named by the extension alone is no show and the stem cut off
    // later has at least one character.
    return name.size() > extension.size() && SameShowName(name.substr(name.size() - extension.size()), extension);
}

}  // namespace

void SetShowDialogBoxes(const ShowDialogBoxes& boxes)
{
    Boxes() = boxes;
}

const ShowDialogBoxes& TheShowDialogBoxes()
{
    return Boxes();
}

std::string ShowDialogDateText(const SystemTime& local)
{
    tm t{};
    return SystemTimeToTm(local, t) ? DateText(t) : std::string();
}

std::string ShowDialogDateText(int64_t secondsSinceEpoch)
{
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    tm local{};
    // localtime_r returns null when the year does not fit the tm.
    if (!localtime_r(&seconds, &local))
        return {};
    return DateText(local);
}

bool ShowNameRefused(std::string& name)
{
    if (name.size() > SHOW_NAME_MAX_CHARS)
        name.resize(SHOW_NAME_MAX_CHARS);
    // The order matters: the first check strips the blanks in place, so the second compares the
    // stripped name. The caller's string stays cut and stripped even when refused.
    return !IsValidShowName(name) || IsLastBackupShowName(name);
}

std::vector<std::string> ListShowFiles(const char* showsFolder)
{
    std::vector<std::string> titles;
    // An unreadable folder gives the same empty list as a folder without shows. The descriptor
    // stays open for the fstatat calls below.
    platform::FileDescriptor folder(open(ShowOsPath(showsFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> names;
    if (folder.Get() < 0 || !platform::ListFolderNames(folder.Get(), names))
        return titles;
    for (const std::string& name : names) {
        // The name is resolved against the open folder, not the working directory. With flags 0
        // links are followed, so a link to a regular file is listed.
        struct stat st {};
        if (!EndsWithShowExtension(name) || fstatat(folder.Get(), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A name Windows-1252 cannot hold would come back as another file's name.
        const std::string stem = name.substr(0, name.size() - std::strlen(SHOW_FILE_EXTENSION));
        std::string title = platform::Utf8ToCp1252(stem);
        // Nor may a name the show-name rules refuse (a reserved device name, surrounding blanks...):
        // the caller makes a path of it.
        if (platform::Cp1252ToUtf8(title) != stem || !IsUsableShowName(title))
            continue;
        titles.push_back(std::move(title));
    }
    // Ascending as the lists show them, case ignored as the names are compared.
    std::sort(titles.begin(), titles.end(), [](const std::string& a, const std::string& b) {
        // The casts keep accented letters, negative where char is signed, in the range 128 to 255.
        // Titles differing only in case, such as "Gala" and "GALA", rank as equal and their mutual
        // order is unspecified.
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return platform::Cp1252Upper(static_cast<unsigned char>(x)) <
                   platform::Cp1252Upper(static_cast<unsigned char>(y));
        });
    });
    return titles;
}

bool ShowFileExists(const SetupFoldersNVX& folders, std::string_view name)
{
    // Scans the titles instead of testing one path, so that "gala" finds "Gala" on a file system
    // that tells case apart.
    for (const std::string& title : ListShowFiles(folders.showsFolder))
        if (SameShowName(title, name))
            return true;
    return false;
}

std::string ShowFilePathOf(std::string_view folder, std::string_view name)
{
    char path[SETUP_PATH_SIZE];
    if (!FormatShowPath(path, sizeof path, folder, name, SHOW_FILE_EXTENSION))
        return {};
    return path;
}

int64_t ShowFileLastWrite(const std::string& path)
{
    struct stat st {};
    // The size passed counts the terminating null.
    if (path.empty() || stat(ShowOsPath(path.c_str(), path.size() + 1).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec);
}

CShowDialog::CShowDialog(const StartupScreen& screen, int entry, bool holdsKeys)
    : CConsoleDialog(SHOW_DIALOG_FRAME_THICKNESS, SHOW_DIALOG_FRAME_PALETTE), m_screen(screen), m_entry(entry),
      m_holdsKeys(holdsKeys)
{
}

CShowDialog::~CShowDialog()
{
    // Covers a dialog destroyed without DoModal having finished; after DoModal the flag is already
    // down and this does nothing.
    GiveConsoleKeysBack();
}

void CShowDialog::GiveConsoleKeysBack()
{
    // Only a dialog that turned the keys off turns them on again, so one that never held them
    // leaves their state alone.
    if (m_keysHeld)
        SetConsoleKeysEnabled(true);
    m_keysHeld = false;
}

bool CShowDialog::Create(wxWindow* parent)
{
    if (!m_screen.pack || !m_screen.dialogIds)
        return false;
    // Virtual, so it reaches the derived dialog's version only because Create runs after
    // construction; calling Create from a constructor would miss it.
    SetControlClasses();
    if (!CreateFromTemplate(parent, *m_screen.pack, m_screen.dialogIds[m_entry]))
        return false;
    BindQuickHelpKey(this, QuickHelpPage());
    return true;
}

int CShowDialog::DoModal(wxWindow* parent)
{
    if (!Create(parent))
        return ui::IDCANCEL;
    const int result = RunModal();
    // The window has gone: the keys are the console's again before the caller acts on the result.
    GiveConsoleKeysBack();
    // Any result other than IDOK counts as a cancel, so callers have two cases to handle.
    return result == ui::IDOK ? ui::IDOK : ui::IDCANCEL;
}

bool CShowDialog::OnInitDialog()
{
    // When the base fails, the keys have not been touched yet.
    if (!CConsoleDialog::OnInitDialog())
        return false;
    if (m_holdsKeys)
        HoldConsoleKeys();
    return true;
}

bool CShowDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    return HandleDialogCtlColor(colors, control, kind, CTLFLAG_ALL, nullptr);
}

void CShowDialog::HoldConsoleKeys()
{
    SetConsoleKeysEnabled(false);
    m_keysHeld = true;
}
