#pragma once
// "Sequence/Cue Step Editor": the modeless panel over one step of the cue list. Five pages chosen
// by radio buttons (Main, ChannelsTime, AutoSubMasters, Midi, Network) and an Error page that
// stands in for a page that became unavailable. Main and the three action pages keep their edits
// until "OK / Apply" writes them (between two ticks); ChannelsTime writes at once. The panel holds
// its cue by index: when the cue list changes length while it is open, it cancels itself.
#include "console/screen/DialogLook.h"
#include "console/screen/cueactions/CueActionPages.h"
#include "console/screen/cueactions/CueSheetPage.h"
#include "console/views/cuestepeditor/CueSheetChanTimePage.h"
#include "console/views/cuestepeditor/CueStepMainFields.h"
#include "ui/WindowHandle.h"

#include <array>
#include <cstdint>

#include <wx/gdicmn.h>
#include <wx/timer.h>

namespace ui {
class ResourceSource;
}
class ConsoleContext;
class CXPOPUPEditTextCtrl;

// Template 711: the step's times, link and text.
class CXCueViewParamSheetPageMain : public CueSheetPage {
public:
    CXCueViewParamSheetPageMain();

    // The fields filled from the cue (k) and the cue before it (k-1).
    void LoadFields();
    // Clear Times (1452) and Clear All (1453): the fields only, nothing is written.
    void ClearTimes();
    void ClearAll();
    // Takes the seven fields in their order; the first refused one flashes and nothing is written
    // (0). Otherwise the step is written under the transport's guard (1).
    int Commit();
    // The seven fields as Commit takes them, without writing; false after a refused field's flash.
    bool TakeFields(CueStepMainValues& out);
    CXPOPUPEditTextCtrl* Field(int id) const;
    const CueStepMainValues& Values() const { return m_values; }

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    void ShowValues();
    void FocusFirstField();

    CueStepMainValues m_values;
};

// Template 716: "Erreur - Fonction indisponible".
class CXCueViewParamSheetPageError : public CueSheetPage {
public:
    CXCueViewParamSheetPageError();

protected:
    bool OnInitPage() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
};

class CXCueViewParamSheet : public CConsoleDialog {
public:
    enum Page : int { PAGE_MAIN = 0, PAGE_CHANTIME, PAGE_AUTOSUB, PAGE_MIDI, PAGE_NETWORK, PAGE_ERROR, PAGE_COUNT };
    static constexpr int HELP_PAGE = 6;
    static constexpr int CUE_LIST_WATCH_MS = 100;
    static const char* const TITLE;

    // position: where the panel's top-left corner goes (screen). startPage 0..4 (another shows no
    // page); cueIndex: the edited cue, 1..count-1.
    CXCueViewParamSheet(ConsoleContext& context, const ui::ResourceSource& pack, const wxRect& position, int startPage,
                        int cueIndex);
    ~CXCueViewParamSheet() override;

    // The window over parent (the main dialog), shown; false when it could not be made.
    bool Create(wxWindow* parent);

    void ShowPage(int page);
    void HideAllPages();
    // OK / Apply and Cancel as the buttons, Enter and Escape give them.
    void Apply();
    void Cancel();

    int CueIndex() const { return m_cueIndex; }
    const char* CueText() const { return m_cueText; }
    CueSheetPage* PageWindow(int page) const;
    // The page shown now, -1 for none.
    int ShownPage() const;
    CXCueViewParamSheetPageMain* MainPage() const { return m_main; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;
    void OnCancel() override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    bool MakePage(CueSheetPage& page, int templateId, const wxPoint& place);
    // Escape in a page: Main and the action pages become unavailable, ChannelsTime cancels the
    // panel, the Error page ignores it.
    void OnPageEscape(int page);
    // The cue list changed length (a cue recorded or deleted) or the show went: cancelled.
    bool CueListChanged() const;
    void CheckCueList();
    void Close(int64_t edited);
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void OnDestroy();

    ConsoleContext& m_context;
    const ui::ResourceSource& m_pack;
    wxRect m_position;
    int m_startPage = 0;
    int m_cueIndex = 0;
    char m_cueText[128] = {};
    // The pages are child windows: the panel's window destroys them with itself.
    CXCueViewParamSheetPageMain* m_main = nullptr;
    CXCueViewParamSheetPageChanTime* m_chanTime = nullptr;
    CXCueViewParamSheetPageAutoSubM* m_autoSub = nullptr;
    CXCueViewParamSheetPageMidi* m_midi = nullptr;
    CXCueViewParamSheetPageNetwork* m_network = nullptr;
    CXCueViewParamSheetPageError* m_error = nullptr;
    ShowObject* m_show = nullptr;
    int32_t m_cueCount = 0;
    ui::WindowHandle m_mainDialog = ui::kNoWindow;
    wxTimer m_cueListWatch;
    bool m_keysTaken = false;
    bool m_closing = false;
    bool m_destroyed = false;
};
