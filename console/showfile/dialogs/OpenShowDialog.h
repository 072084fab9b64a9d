#pragma once
// "Open Show ...": the shows of the shows folder that the upgrade library takes as shows of this
// version, as icons, with the times of the selected one (created, modified, last access from its
// identity, the file's last save). It only returns the name; the caller opens the show.
#include "console/showfile/dialogs/ShowDialog.h"

class COpenShowDialog : public CShowDialog {
public:
    static const int TEMPLATE_ENTRY;

    // folders: the folder set in force (its shows folder is listed, its show name selected).
    COpenShowDialog(const StartupScreen& screen, const SetupFoldersNVX& folders);

    // After IDOK: the chosen show's name (Windows-1252); its file is the shows folder's name.bvw.
    const std::string& ChosenName() const { return m_chosenName; }
    // 0 until Open chose a show, then 1.
    int ResultCode() const { return m_resultCode; }

protected:
    bool OnInitDialog() override;
    void SetControlClasses() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void FillList();
    void ShowInformation();

    const SetupFoldersNVX& m_folders;
    std::string m_chosenName;
    int m_resultCode = 0;
};
