#pragma once
// The chart's two windows: the start dialog (receiver or list only) and the chart, whose list shows
// the 128 notes of the chosen middle-C convention, or the controllers, with the console's function
// of each in the current function set. In receiver mode every note-on played selects again.
#include "maintenance/Tonepeg/TonepegChart.h"
#include "maintenance/Tonepeg/TonepegInput.h"
#include "maintenance/Tonepeg/TonepegNotes.h"
#include "ui/TemplateDialog.h"

#include <string>

class wxListCtrl;
class wxListEvent;
class wxComboBox;

namespace tonepeg {

inline constexpr char TONEPEG_CAPTION[] = "Tonepeg";
extern const char* const START_DIALOG_TEXT;
extern const char* const RECEIVER_PROMPT_TEXT;
extern const char* const LIST_ONLY_PROMPT_TEXT;

// Black behind light grey text; the note list dark grey behind the same text (0x00BBGGRR).
inline constexpr uint32_t DIALOG_BACK_COLOUR = 0x000000;
inline constexpr uint32_t DIALOG_TEXT_COLOUR = 0xC0C0C0;
inline constexpr uint32_t LIST_BACK_COLOUR = 0x404040;

class CStartDialog : public ui::TemplateDialog {
public:
    bool Create(wxWindow* parent);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void PaintClient(wxDC& dc) override;

private:
    bool m_placesWritten = false;
};

class CTonepegDlg : public ui::TemplateDialog {
public:
    CTonepegDlg();
    ~CTonepegDlg() override;
    bool Create(wxWindow* parent);

    // What the chart shows, for the tests.
    bool Receiver() const { return m_receiver != 0; }
    int FunctionSet() const { return m_functionSet; }
    int ConventionEntry() const;
    int RowCount() const;
    std::string RowText(int row, int column) const;
    std::string ColumnTitle(int column) const;
    int SelectedRow() const;
    std::string PromptText() const;
    const std::string& OpenedPort() const { return m_input.OpenedPort(); }
    int NotesReceived() const { return m_notesReceived; }
    wxListCtrl* NoteList() const;
    // The MIDI callback's instance data (the thread tests play RtMidi's thread with it).
    NoteTarget* MidiTarget() { return &m_target; }

    // The chart's handlers, as the user's choices reach them.
    void OnConventionChange();
    void OnFunctionColumnClick(int column);
    void FillNoteList(int referenceNote);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void PaintClient(wxDC& dc) override;

private:
    void SetUpNoteList();
    bool RunStartDialog();
    bool StartReceiver();
    void ShowRows(int entry);
    void SelectEntry(int entry);
    void SetPrompt(const char* cp1252);
    void OnNotePlayed(int note);
    void StopReceiver();
    wxComboBox* ConventionList() const;

    NoteTarget m_target;
    TonepegInput m_input;
    int m_receiver = 0;
    int m_functionSet = 0;
    int m_notesReceived = 0;
    bool m_placesWritten = false;
};

}  // namespace tonepeg
