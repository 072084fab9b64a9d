#pragma once
// "Print to PDF ...": one part of the current show (cues, groups, effects, submaster pages, patch,
// setup or information) printed as a PDF listing, the cues, groups, effects or pages chosen in a
// list. OK asks for a folder and writes "<show><suffix>" there; the dialog stays open for further
// listings until "Close".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowObject.h"
#include "console/showfile/ShowListings.h"
#include "console/showfile/dialogs/ShowDialog.h"

// Room of the selection buffer: list indexes, one int32 each.
inline constexpr int PRINT_SELECTION_CAPACITY = 10000;

// The texts of the dialog's boxes and of its folder box (UTF-8).
inline constexpr const char* PRINT_DONE_TEXT = "\nImpression terminée.";
inline constexpr const char* PRINT_FAILED_TEXT = "\nErreur ou annulation d'impression.";
inline constexpr const char* PRINT_FOLDER_BOX_TITLE = "Select destination Folder  : Print Show to pdf file ...";

// What the dialog prints and where it keeps the chosen folder.
struct PrintShowSite {
    ShowObject* show = nullptr;                // the current show (null: the dialog ends at once)
    const SetupFoldersNVX* folders = nullptr;  // the folder set in force: the show's name
    ProgramSetup2035* setup = nullptr;         // its PDF folder starts the folder box, takes the chosen one
    // The folder box: the start folder and the chosen folder, UTF-8; false without a choice. Empty:
    // Panelkit's folder box over the desktop frame.
    std::function<bool(const std::string& start, std::string& chosen)> chooseFolder;
    // The user's Documents folder (empty function: the platform's).
    std::function<std::string()> documentsFolder;
    // The listings' clock (the local time by default; tests fix it).
    SystemTime (*now)() = LocalSystemTimeNow;
};

// Panelkit's PDF writer, by its exports (false when Panelkit or one of the calls is missing).
bool PanelkitPdfWriter(PdfWriterCalls& calls);
// Panelkit's folder box over owner titled title (UTF-8); false without a choice.
bool RunPanelkitFolderBox(wxWindow* owner, const char* title, const std::string& start, std::string& chosen);

class CPrintShowDialog : public CShowDialog {
public:
    static const int TEMPLATE_ENTRY;

    CPrintShowDialog(const StartupScreen& screen, const PrintShowSite& site);
    ~CPrintShowDialog() override;

    void OnPartChanged();
    void OnPrint();
    // The part the last OK printed (-1 before one).
    int SelectedPart() const { return m_part; }
    const char* TargetPath() const { return m_targetPath; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void SetControlClasses() override;

private:
    int ComboSelection() const;
    wxWindow* FolderBoxOwner();
    void FillList(int part);
    // The selection buffer freed and the writer reset (once).
    void ReleaseAll();

    PrintShowSite m_site;
    PdfListingContext m_context;
    std::unique_ptr<int32_t[]> m_selection;
    int m_part = -1;
    char m_targetPath[PDF_LISTING_PATH_SIZE] = {};
    bool m_released = false;
};
