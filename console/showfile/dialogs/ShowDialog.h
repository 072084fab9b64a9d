#pragma once
// What the five show dialogs share (new show, show name, open, partial open, previous session):
// the console's dialog look (frame 2 on palette entry 12, the dialog colours), F1 for the quick help
// page of the shows ("Spectacle.html"), the console keys held while those that take them are open,
// and the boxes they put up. Each is made from its entry of the pack's dialog table.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/records/ShowRecords.h"
#include "console/screen/DialogLook.h"
#include "console/showfile/SetupFolders.h"
#include "console/startup/StartupContext.h"

// The quick help page of the show dialogs ("Spectacle.html").
inline constexpr int SHOW_DIALOG_HELP_PAGE = 13;
inline constexpr int SHOW_DIALOG_FRAME_THICKNESS = 2;
inline constexpr int SHOW_DIALOG_FRAME_PALETTE = 12;

// The dialogs' texts (UTF-8; the boxes take them in Windows-1252).
inline constexpr const char* SHOW_NAME_INVALID_TEXT = "Erreur.\nNom de spectacle invalide.";
inline constexpr const char* SHOW_NAME_EXISTS_TEXT = "Ce spectacle existe déjà !\nEntrez un nouveau nom.";

// The boxes the dialogs put up (Panelkit's by default); the texts are Windows-1252. Tests put their
// own to answer and count them.
struct ShowDialogBoxes {
    int (*infoBox)(const char* text) = nullptr;
    int (*warnBox)(const char* text) = nullptr;
    int (*errorBox)(const char* text) = nullptr;
    int (*questBox)(const char* text) = nullptr;  // 1 for Yes
};
void SetShowDialogBoxes(const ShowDialogBoxes& boxes);
const ShowDialogBoxes& TheShowDialogBoxes();

// "<date>  @  <hh:mm>": the long date and the 24-hour time without seconds of a local time, as the
// show dialogs show their dates; empty for a time that is not a date.
std::string ShowDialogDateText(const SystemTime& local);
// The same of a file's last write (seconds since the epoch), converted to local time.
std::string ShowDialogDateText(int64_t secondsSinceEpoch);

// Whether name is refused as a new show's name: it fails the show-name rules (stripped of its
// blanks in place first) or is the previous-session name. The name is read as the edit fields
// give it: cut to its first SHOW_NAME_MAX_CHARS characters.
bool ShowNameRefused(std::string& name);
// The titles (names without ".bvw", Windows-1252) of the show files of a shows folder (a field of
// the folder set): regular files only, never a folder named like a show, nor a file whose name the
// show-name rules refuse; ascending, case ignored.
std::vector<std::string> ListShowFiles(const char* showsFolder);
// Whether the shows folder of folders holds a show file of name (not a folder of that name),
// ignoring case as the folder is scanned.
bool ShowFileExists(const SetupFoldersNVX& folders, std::string_view name);

// folder + "/" + name + ".bvw" (Windows-1252); empty when it does not fit a path field.
std::string ShowFilePathOf(std::string_view folder, std::string_view name);
// The last write of the regular file at path (Windows-1252) in seconds since the epoch; -1 when it
// cannot be read.
int64_t ShowFileLastWrite(const std::string& path);

class CShowDialog : public CConsoleDialog {
public:
    // entry: the dialog's entry in the pack's dialog table. holdsKeys: the console keys stay off
    // while the dialog is open.
    CShowDialog(const StartupScreen& screen, int entry, bool holdsKeys);
    ~CShowDialog() override;

    // Makes the window from the pack; false without a pack or template.
    bool Create(wxWindow* parent);
    // Makes the window and runs it modally: IDOK or IDCANCEL (IDCANCEL also when it cannot be made
    // or cancels itself while it opens).
    int DoModal(wxWindow* parent);

protected:
    bool OnInitDialog() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    // Before the window is made: the control classes of the template's controls.
    virtual void SetControlClasses() {}
    // The quick help page F1 opens.
    virtual int QuickHelpPage() const { return SHOW_DIALOG_HELP_PAGE; }
    // Keys off now (the ones that take them late, by mode); given back when the dialog goes.
    void HoldConsoleKeys();

    StartupScreen m_screen;

private:
    void GiveConsoleKeysBack();

    int m_entry;
    bool m_holdsKeys;
    bool m_keysHeld = false;
};
