#pragma once
// The Objects Editor: the cue list in bulk. A report list of every cue (number, name, actions mark,
// link, channel-time mark, wait, delays and times), the channel grid of the selected cue, a level
// operation over the grid's selected channels of every selected cue (or a swap or copy of two
// channels), cue deletion, and in-place editing of the name, link and times with a right click
// that pastes the last value. Run modally; each change goes into the show at once, with no undo.
// Every write into a table the playback tick reads is made while the transport's guard is held.
#include "console/screen/DialogLook.h"
#include "console/screen/EditPopups.h"
#include "console/views/objectseditor/ObjectsEditorGridOwner.h"

#include <wx/listctrl.h>

#include <cstdint>
#include <functional>
#include <string>

class ConsoleContext;
class CQZNXEditorChannelView;
class CXPOPUPAutoSubCtrlChild;
class CXPOPUPChanTCtrlChild;
struct EditorSubDialogSetting;
struct CueRecord;
struct ShowObject;

inline constexpr int OBJECTS_EDITOR_HELP_PAGE = 19;
inline constexpr char OBJECTS_EDITOR_CAPTION[] = "Objects Editor  -  Cues";
inline constexpr char OBJECTS_EDITOR_NO_ROW[] = "\nAucun objet s\xe9lectionn\xe9 !";
inline constexpr char OBJECTS_EDITOR_DELETE_FAILED[] = "\nErreur : Suppression de Cue";
inline constexpr char OBJECTS_EDITOR_TRANSFER_WARNING[] = "\nFonction indisponible pendant un transfert.";

// The list's columns.
enum ObjectsEditorColumn : int {
    OE_COL_MARK = 0,
    OE_COL_CUE,
    OE_COL_NAME,
    OE_COL_ACTIONS,
    OE_COL_LINK,
    OE_COL_CHANNEL_TIMES,
    OE_COL_WAIT,
    OE_COL_IN_DELAY,
    OE_COL_IN_TIME,
    OE_COL_OUT_DELAY,
    OE_COL_OUT_TIME,
    OE_COLUMN_COUNT
};
// The base width of each column (class 0 pixels), and its width in a screen-size class (0-3): the
// base times 1, 1.125, 1.25 or 1.375, halves away from zero.
extern const int OBJECTS_EDITOR_COLUMN_WIDTHS[OE_COLUMN_COUNT];
int ObjectsEditorColumnWidth(int column, int screenSizeClass);

// The rows of every cue written into list (its 11 columns made): row 0 for cue 0 with no text,
// then one row per cue; a row's cells, and its time cells alone.
void FillCueEditorRows(wxListCtrl& list, const ShowObject& show);
void WriteCueEditorRow(wxListCtrl& list, long row, const ShowObject& show, int index);
void WriteCueEditorTimes(wxListCtrl& list, long row, const ShowObject& show, int index);

// The operation modes of combo 1510.
enum ObjectsEditorMode : int { OE_MODE_SET = 0, OE_MODE_SWAP = 1, OE_MODE_EQUAL = 2 };

// What the editor asks of the main dialog.
struct ObjectsEditorCalls {
    // A cue was deleted at this index (the main dialog re-aims its transport); called at once.
    std::function<void(int index)> cueDeleted;
    // The cues around a changed channel-time entry (the running crossfade takes them when they
    // are the current pair).
    std::function<void(const CueRecord* previous, const CueRecord* cue)> reloadCueLevelsIfCurrent;
};

// The dark report list of many rows selected at once, with grid lines.
class CCueEditorList : public wxListCtrl, public ui::CtlColorAnswerer {
public:
    CCueEditorList() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    // Font mode 2 takes the list font; extra style 1 draws grid lines. The dark colours in any case.
    void ApplyListLook(int fontMode, uint32_t extraStyles);
    bool AnswerCtlColor(ui::CtlColorKind kind, ui::CtlColors& colors) override;
    std::vector<long> SelectedRows() const;
    long FirstSelectedRow() const;
    void SelectOnly(long row);
    void DeselectAll();

private:
    wxFont m_font;
    bool m_lookApplied = false;
};

class CCueListEditorDialog : public CConsoleDialog, public IObjectsEditorGridOwner {
public:
    CCueListEditorDialog(ConsoleContext& context, const ui::ResourceSource& pack, int screenSizeClass,
                         ObjectsEditorCalls calls);
    ~CCueListEditorDialog() override;

    // The row selected as the dialog opens (the opener gives the current cue).
    int StartRow = 1;
    // The main channel grid's display mode (EDITOR_GRID_LAYER: the editor's grid shows the layer).
    int GridDisplayMode = 0;

    CCueEditorList* List() const;
    CQZNXEditorChannelView* Grid() const { return m_grid; }
    int FirstChannel() const { return m_firstChannel; }
    int SecondChannel() const { return m_secondChannel; }
    int RangeEndChannel() const { return m_rangeEndChannel; }
    int LastOperatedRow() const { return m_lastOperatedRow; }
    const CXPOPUPTextCtrlChild& TextPopup() const { return m_textPopup; }
    CXPOPUPTextCtrlChild& TextPopup() { return m_textPopup; }
    // The cue actions popup while its window exists, else null.
    CXPOPUPAutoSubCtrlChild* ActionsPopup() const { return m_actionsPopup; }
    // The channel time popup while its window exists, else null.
    CXPOPUPChanTCtrlChild* TimePopup() const { return m_timePopup; }
    wxString ControlText(int id) const;

    // The rows of every cue, rowToSelect (row 1 when <= 0) selected, and the selection change run.
    void FillRows(int rowToSelect);
    // What the list's click, the fill and every double or right click run first.
    void OnSelectionChange();
    // The "Edit" button: the level rule, a swap or an equal on every selected cue.
    void RunLevelOperation();
    // "Delete": every selected cue, each with its device cue.
    void DeleteSelectedCues();
    // A double click on a cell (row, column): its popup, or the "A" and "CT" openers.
    void EditCell(long row, int column);
    // A right click on a cell: the last value of its kind pasted into it.
    void PasteCell(long row, int column);
    // Chooses entry of combo comboId as the operator would (the change handled).
    void SelectComboEntry(int comboId, int entry);
    // How many popup commits and pastes have been stored.
    int Commits() const { return m_commits; }
    // The grid's paging (buttons 1383, 1384 and Page Up, Page Down).
    void PageBack();
    void PageForward();

    // The grid's picks.
    const ShowObject* GridShow() const override;
    void OnGridFirstChannel(int channel, int level) override;
    void OnGridSecondChannel(int channel, int level) override;
    void OnGridRangeEnd(int channel, int level) override;
    void OnGridChannelsCleared(int which) override;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    ShowObject* Show() const;
    int CueCount() const;
    bool TransferRunning() const;
    void ApplyObjectKind();
    void FillRow(long row, int index);
    void ShowRowTimes(long row, int index);
    void RefreshChannelLabel();
    void ShowLevel(int level);
    bool AskModify(int index);
    void CommitPopup();
    void CancelPopup();
    void StoreTime(int index, int column, int value);
    void StoreName(int index, const std::string& text);
    void StoreLink(int index, float link);
    void DestroyPopups();
    void OpenActionsPopup(long row, int column);
    void OpenTimePopup(long row, int column);
    wxRect CellOnScreen(long row, int column);
    void FocusList();
    void OnDestroyWindow(wxWindowDestroyEvent& event);
    void OnKeyHook(wxKeyEvent& event);
    void MarkModified();
    void TellTestMode(const std::string& line) const;
    EditorSubDialogSetting SubDialogSetting() const;

    ConsoleContext& m_context;
    const ui::ResourceSource& m_pack;
    int m_screenSizeClass;
    ObjectsEditorCalls m_calls;
    CQZNXEditorChannelView* m_grid = nullptr;
    int m_firstChannel = -1;
    int m_secondChannel = -1;
    int m_rangeEndChannel = -1;
    CXPOPUPTextCtrlChild m_textPopup;
    CXPOPUPAutoSubCtrlChild* m_actionsPopup = nullptr;
    CXPOPUPChanTCtrlChild* m_timePopup = nullptr;
    int32_t m_lastTime = 0;
    float m_lastLink = 0.0F;
    std::string m_lastName;
    int m_dmxLevels = 0;
    long m_clickedRow = 0;
    int m_clickedColumn = 0;
    long m_lastOperatedRow = -1;
    long m_chanTimePrevRow = -1;
    bool m_keysTaken = false;
    bool m_ended = false;
    int m_commits = 0;
};
