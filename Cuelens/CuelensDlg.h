#pragma once
// Cuelens's dialog: the dialect, object kind and level display chosen in three combos, the objects
// of the kind in one list, the parts of the selected cue or group in another, and the levels of the
// object or part as icons; the reader's messages kept in a hidden list for the file information.
#include "Cuelens/CuelensIds.h"
#include "Cuelens/CuelensTables.h"
#include "ui/ResourceModule.h"
#include "ui/TemplateDialog.h"

#include <string>

class wxListCtrl;

namespace cuelens {

inline constexpr const char* CUELENS_CAPTION = "Cuelens";
inline constexpr const char* CUELENS_SYSTEM_ERROR = "Erreur système.";
inline constexpr const char* CUELENS_READ_ERROR = "Erreur de lecture de fichier.";
inline constexpr const char* CUELENS_PROCESS_ERROR = "Erreur de traitement du fichier.";

// The commands of the menu button's popup.
inline constexpr int ID_CUELENS_OPEN_FILE = 32773;
inline constexpr int ID_CUELENS_FILE_INFO = 32774;
inline constexpr int ID_CUELENS_QUIT = 32777;

// The dialog posts itself this once its window exists, to load the file named at start.
inline constexpr ui::MessageId WM_DEFERRED_OPEN = 0x8C1D;
inline constexpr uint64_t DEFERRED_OPEN_TAG = 256;
inline constexpr int DEFERRED_OPEN_DELAY_MS = 400;

class CuelensResources : public ui::ResourceSource {
public:
    const ui::DialogTemplate* FindTemplate(int id) const override;
    bool GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const override;
    bool RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const override;
};
const CuelensResources& Resources();

// An error box captioned "Cuelens"; in test mode also the line "box:error:<text>" on standard error.
void ShowErrorBox(wxWindow* owner, const std::string& text);
// In test mode, one line "cuelens:<what>:<text>" on standard error, for the window tests.
void ReportTestLine(const char* what, const std::string& text);

class CCuelensDlg : public ui::TemplateDialog {
public:
    explicit CCuelensDlg(CuelensDocument& doc);
    ~CCuelensDlg() override;
    bool Create(wxWindow* parent);

    // What the dialog shows, for the tests.
    wxListCtrl* ObjectList() const;
    wxListCtrl* PartList() const;
    wxListCtrl* LevelList() const;
    std::string ObjectCell(long row, int column) const;
    std::string LevelItem(long item) const;
    bool FileInfoEnabled() const { return m_document.loaded; }
    int Loads() const { return m_loads; }

    // The menu's commands, as the popup gives them.
    void RunMenuCommand(int id);
    void LoadCueFile();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    // Once the window is first painted, test mode writes the places of the controls a window test
    // points at.
    void PaintClient(wxDC& dc) override;

private:
    void WritePlaces();
    void ReportFocus(wxWindow* window);
    void OnDeferredOpen(uint64_t tag);
    void CreateColumns();
    void SetLabels();
    void RefreshView();
    void FillObjectList();
    void FillPartList();
    void FillLevelList(int part);
    void OnObjectClicked();
    void OnLevelDisplayChanged();
    void OnMenuButton();
    void OnOpenFile();
    void OnFileInfo();
    void ReportRows();
    ObjectKind Kind() const;
    bool Percent() const;
    int SelectedRow(wxListCtrl* list) const;
    void EnableControls(bool enable);

    CuelensDocument& m_document;
    bool m_filling = false;
    bool m_placesWritten = false;
    int m_loads = 0;
};

class CInfoDialog : public ui::TemplateDialog {
public:
    explicit CInfoDialog(const CuelensDocument& doc) : m_document(doc) {}
    bool Create(wxWindow* parent);

protected:
    bool OnInitDialog() override;

private:
    const CuelensDocument& m_document;
};

// The creation or last write time as the information dialog shows it: "<long date>  @  <HH:MM>".
std::string FormatFileTime(int64_t seconds);

}  // namespace cuelens
