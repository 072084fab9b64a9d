#pragma once
// "Create New Show": asks for the name of a new show. It only returns the name; the caller creates
// the show. A refused name ("Erreur.\nNom de spectacle invalide.") or the name of an existing show
// ("Ce spectacle existe déjà !\nEntrez un nouveau nom.") keeps it open.
#include "console/showfile/dialogs/ShowDialog.h"

class CNewShowDialog : public CShowDialog {
public:
    static const int TEMPLATE_ENTRY;

    // folders: the folder set in force (its shows folder is searched for an existing show).
    CNewShowDialog(const StartupScreen& screen, const SetupFoldersNVX& folders);

    // After IDOK: the name entered (Windows-1252, stripped, at most 63 characters).
    const std::string& EnteredName() const { return m_name; }

protected:
    bool OnInitDialog() override;
    void SetControlClasses() override;
    void OnOK() override;

private:
    const SetupFoldersNVX& m_folders;
    std::string m_name;
};
