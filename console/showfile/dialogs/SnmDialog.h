#pragma once
// The show name dialog: a new name for the current show, for "Save Show as ..." and for the shows
// manager's rename and copy. Its title and picture follow the mode; it only returns the name. A
// refused name or the name of an existing show keeps it open.
#include "console/showfile/dialogs/ShowDialog.h"

enum SnmDialogMode : int {
    SNM_MODE_RENAME = 1,   // "Rename Show ..."
    SNM_MODE_COPY = 2,     // "Copy Show as ..."
    SNM_MODE_SAVE_AS = 3,  // "Save Show as ...": the console keys are off while it is open
};

class CSnmDialog : public CShowDialog {
public:
    static const int TEMPLATE_ENTRY;

    // currentName: the show's name (Windows-1252), shown above the field and in it.
    CSnmDialog(const StartupScreen& screen, const SetupFoldersNVX& folders, int mode, std::string_view currentName);

    int Mode() const { return m_mode; }
    // After IDOK: the name entered (Windows-1252, stripped, at most 63 characters).
    const std::string& EnteredName() const { return m_name; }

protected:
    bool OnInitDialog() override;
    void SetControlClasses() override;
    void OnOK() override;

private:
    const SetupFoldersNVX& m_folders;
    int m_mode;
    std::string m_currentName;
    std::string m_name;
};
