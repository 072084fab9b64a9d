#pragma once
// "Shows Manager ...": the show files of the shows folder as icons (the second image for a show of
// another version), the identity and counts of the selected one, and per show rename, copy,
// delete, export and upgrade; imports of show files and of older show folders; archives of the
// whole user folder and their extraction. It works on files only: the show open in the console
// stays as it is. Closed from its title bar or with Escape.
#include <string>
#include <vector>

#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowObject.h"
#include "console/showfile/dialogs/ShowDialog.h"
#include "console/showfile/dialogs/ShowManagerFiles.h"

// The show menu entries of the context menu, and those of "Import Show ...".
enum ShowManagerCommand : int {
    IDM_MANAGER_IMPORT_OLD = 32843,
    IDM_MANAGER_IMPORT = 32844,
    IDM_MANAGER_RENAME = 32890,
    IDM_MANAGER_COPY_AS = 32891,
    IDM_MANAGER_DELETE = 32892,
    IDM_MANAGER_EXPORT = 32893,
    IDM_MANAGER_UPGRADE = 32894,
};

// What the dialog works with.
struct ShowManagerSite {
    const ShowObject* show = nullptr;          // the current show (its header size reads the files)
    const SetupFoldersNVX* folders = nullptr;  // the folder set in force
    ProgramSetup2035* programSetup = nullptr;  // the four remembered folders
    wxWindow* boxOwner = nullptr;              // the desktop frame: every file and folder box's owner
    ShowManagerLibraries libs;                 // Showlift's and Panelkit's calls
};
// The libraries' calls as the console has them loaded.
ShowManagerLibraries ConsoleShowManagerLibraries();

// An entry of the dialog's popup menus.
struct ShowManagerMenuEntry {
    int command;
    const char* text;
    bool enabled;
};
// The context menu of a show of the current version (itemData 1) or of another one (0).
std::vector<ShowManagerMenuEntry> ShowContextMenuEntries(int itemData);

class CShowManagerDialog : public CShowDialog {
public:
    static const int TEMPLATE_ENTRY;
    static constexpr int QUICK_HELP_PAGE = 14;  // "ShowsManager.html"
    static constexpr std::size_t NAME_BUFFER_SIZE = 261;

    CShowManagerDialog(const StartupScreen& screen, const ShowManagerSite& site);

    // Rebuilds the list and selects name (null or not found: the first show).
    void RefreshShowList(const char* name);
    // 1 with the selected show's name (Windows-1252) in out; 0 without a selection (the list then
    // takes the focus).
    int GetSelectedShowName(char (&out)[NAME_BUFFER_SIZE]);
    // The fields of the show file name; 0 (the fields kept) when it cannot be read.
    int ShowShowInfo(const char* name);
    // 1 for a show of this version, 0 for another; -1 without a selection.
    int SelectedItemData() const;

    // The context menu's and the import menu's commands, as their entries run them.
    void RunShowCommand(int id);
    void OnArchive();
    void OnExtract();

protected:
    bool OnInitDialog() override;
    void SetControlClasses() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;
    int QuickHelpPage() const override { return QUICK_HELP_PAGE; }

private:
    void OnImportMenu();
    void OnShowContextMenu();
    void ImportShowFile();
    void ImportOldShowFolder();
    void ImportFrom(const std::string& source, const std::string& name);
    void RenameShow(bool copy);
    void DeleteShow();
    void ExportShow();
    void UpgradeShow();
    // A remembered folder when it is an existing folder, else the Documents folder stored in it
    // (UTF-8; empty when neither can be had).
    std::string StartFolder(int folder);
    void Remember(int folder, const std::string& utf8);

    ShowManagerSite m_site;
};
