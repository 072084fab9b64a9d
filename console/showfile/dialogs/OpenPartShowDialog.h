#pragma once
// "Open Partial Show ...": a show file and one part kind to read from it into the current show.
// The shows come from the shows folder (only those of this version), or, with the start option of
// Windows file paths, from a file box. It only returns the choice; the caller reads the part.
#include "console/showfile/dialogs/ShowDialog.h"

inline constexpr const char* SHOW_PART_INVALID_SHOW_TEXT = "\nSpectacle invalide ou Version incompatible.";
inline constexpr const char* SHOW_PART_UNSUPPORTED_TEXT = "\nCes objets ne sont plus supportés.";

class COpenPartShowDialog : public CShowDialog {
public:
    static const int TEMPLATE_ENTRY;

    // windowsPaths: the start option "Use Windows FilePaths (Open/Save)"; browseFolder: the folder
    // the file box starts in (UTF-8).
    COpenPartShowDialog(const StartupScreen& screen, const SetupFoldersNVX& folders, bool windowsPaths,
                        std::string browseFolder);

    // After IDOK: the chosen show (Windows-1252 name, folder and full path of its file) and part kind
    // (ShowPartKind).
    const std::string& ChosenName() const { return m_chosenName; }
    const std::string& ChosenFolder() const { return m_chosenFolder; }
    const std::string& ChosenPath() const { return m_chosenPath; }
    int PartKind() const { return m_partKind; }

protected:
    bool OnInitDialog() override;
    void SetControlClasses() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void FillShows();
    void ShowModified(const std::string& path);
    void Browse();

    const SetupFoldersNVX& m_folders;
    bool m_windowsPaths;
    std::string m_browseFolder;
    std::string m_chosenName;
    std::string m_chosenFolder;
    std::string m_chosenPath;
    int m_partKind = -1;
};
