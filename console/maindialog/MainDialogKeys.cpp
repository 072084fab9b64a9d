// The console's key table: what each key the application passes on (CONSOLE_CMD_KEY) does, with
// its modifiers, on its press, its release or both.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"

#include "console/core/ChannelLevelOps.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/StartupAbort.h"
#include "console/desktop/DesktopFrame.h"
#include "console/masters/IndependentMasters.h"
#include "console/masters/MacroStart.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/ChannelsEditorDialog.h"
#include "console/screen/CueView.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/views/devicecues/DeviceCuesModule.h"
#include "console/views/submasters/SubMastersModule.h"
#include "console/views/vseq/VSeqModule.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowMessages.h"

#include <wx/textctrl.h>
#include <wx/window.h>

#include <cstdio>
#include <string>

using namespace facepack;

namespace {

// Windows virtual-key codes; the table writes letters and digits as their character codes instead.
// The function keys are counted from VK_F1, so key - VK_F1 is a zero-based index: F1 gives 0, F8
// gives 7.
constexpr int VK_PRIOR = 33;
constexpr int VK_NEXT = 34;
constexpr int VK_HOME = 36;
constexpr int VK_UP = 38;
constexpr int VK_DOWN = 40;
constexpr int VK_DELETE = 46;
constexpr int VK_NUMPAD1 = 97;
constexpr int VK_F8 = VK_F1 + 7;
constexpr int VK_F9 = VK_F1 + 8;
constexpr int VK_F12 = VK_F1 + 11;

// The grid's pages: four of 128 channels.
constexpr int GRID_PAGE = 128;
// The first channel of the last page, 3 * 128: the page starts are 0, 128, 256 and 384.
constexpr int GRID_LAST_PAGE = 384;

// Short forms for the mask and held columns of the table; they are the same bits that arrive in a
// key's lParam.
constexpr int64_t SHIFT = KEY_FLAG_SHIFT;
constexpr int64_t CTRL = KEY_FLAG_CTRL;
constexpr int64_t ALT = KEY_FLAG_ALT;

// One bit for each edge, so that Dispatch tests a row with a single AND; ON_BOTH is 1 | 2.
enum KeyEdge : uint8_t { ON_PRESS = 1, ON_RELEASE = 2, ON_BOTH = 3 };

}  // namespace

// The table's actions, with the dialog's own members at hand.
struct ConsoleKeyActions {
    using Action = void (*)(CMainDialog& dialog, int key, int64_t lParam);
    // A row takes a key when first <= key <= last, (lParam & mask) == held and the edge bit is
    // set. Modifiers outside mask are ignored, so mask 0 with held 0 takes the key whatever is
    // held. Each bit of held must also be in mask, or the row can never match.
    struct Row {
        int first, last;  // the virtual-key codes the row takes
        int64_t mask;     // the modifiers the row looks at,
        int64_t held;     // and which of them must be held
        KeyEdge edge;
        bool repeats;  // a held key's repeats reach the action too
        Action action;
        const char* name;  // the test mode's line
    };

    // Anything without KEY_FLAG_PRESS counts as a release.
    static bool Pressed(int64_t lParam) { return (lParam & KEY_FLAG_PRESS) != 0; }

    // Back, Hold and Go are listed for both edges: each passes the press state and the button's
    // own handler to PressKeyButton, so the key goes through the same helper on the way down and
    // on the way up.
    static void Back(CMainDialog& d, int, int64_t l)
    {
        d.PressKeyButton(IDC_MAIN_BACK, Pressed(l), &CMainDialog::OnBack);
    }
    static void Hold(CMainDialog& d, int, int64_t l)
    {
        d.PressKeyButton(IDC_MAIN_HOLD, Pressed(l), &CMainDialog::OnPause);
    }
    static void Go(CMainDialog& d, int, int64_t l) { d.PressKeyButton(IDC_MAIN_GO, Pressed(l), &CMainDialog::OnGo); }
    static void RelocateDeviceCues(CMainDialog& d, int, int64_t)
    {
        // Posted rather than called, so the command runs only after this key's handling has
        // returned.
        ui::PostUiMessage(d.m_self, WM_CONSOLE_COMMAND, CONSOLE_CMD_DEVICE_CUES_KEY, DEVWIN_RELOC_CUES);
    }
    // Pages wrap round: from 256 it goes to 128, and from 0 (or any start below one page) to 384.
    static void PageUp(CMainDialog& d, int, int64_t)
    {
        const int start = d.m_grid->PageStart();
        d.m_grid->SetPageStart(start < GRID_PAGE ? GRID_LAST_PAGE : start - GRID_PAGE);
    }
    // The opposite way round: 256 goes to 384, and 384 goes back to 0.
    static void PageDown(CMainDialog& d, int, int64_t)
    {
        const int start = d.m_grid->PageStart();
        d.m_grid->SetPageStart(start >= GRID_LAST_PAGE ? 0 : start + GRID_PAGE);
    }
    static void EngineRestart(CMainDialog& d, int, int64_t)
    {
        ui::PostUiMessage(d.m_self, WM_CONSOLE_COMMAND, CONSOLE_CMD_ENGINE_RESTART, 0);
    }
    // The selection's levels moved by delta between two ticks, then the editor shows its
    // channel's level, the edit is told and the field takes the focus.
    static void ShiftLevels(CMainDialog& d, int delta)
    {
        CueTransport& transport = *d.m_context.transport;
        // Stays 0 when there is no editor, no edit layer or no valid channel in the editor.
        int level = 0;
        CNXChannelsEditorDialog* editor = d.LevelEditorPanel();
        {
            // The guard keeps the tick out while the levels are shifted and the new one is read
            // back, so the level shown belongs to this shift. The block ends before the message
            // below is sent: the editor's handler then does not run inside the guard.
            TransportAccess access(transport.Guard());
            ShiftSelectedChannelLevels(transport.Live(), static_cast<int16_t>(delta));
            const LevelLayer* layer = transport.Live().editLayer.load();
            if (editor != nullptr && layer != nullptr && editor->Channel() >= 0 && editor->Channel() < CONSOLE_CHANNELS)
                level = layer->source[editor->Channel()];
        }
        // The channel goes above bit 16 and the level below it: channel 5 at level 200 is 5 << 16
        // | 200 = 327880. The send is synchronous, so the editor has handled the level before the
        // edit is announced.
        if (editor != nullptr)
            ui::SendUiMessage(ui::HandleOf(editor), WM_CONSOLE_COMMAND, CONSOLE_CMD_EDITOR_CHANNEL,
                              static_cast<int64_t>(editor->Channel()) << 16 | level);
        d.NotifyLevelsEdited();
        // The panel is asked for again instead of using the earlier pointer, since the send and
        // the notification have run other code in between.
        if (CNXChannelsEditorDialog* still = d.LevelEditorPanel())
            if (wxTextCtrl* field = still->LevelField())
                field->SetFocus();
    }
    // The step comes from the open show's setup. Without a show it is 0: the levels then stay, but
    // ShiftLevels still refreshes the editor and moves the focus.
    static int LevelStep(CMainDialog& d)
    {
        const ShowObject* show = d.m_context.transport->Show();
        return show != nullptr ? show->setup.defaultLevelStep : 0;
    }
    static void StepUp(CMainDialog& d, int, int64_t) { ShiftLevels(d, LevelStep(d)); }
    static void StepDown(CMainDialog& d, int, int64_t) { ShiftLevels(d, -LevelStep(d)); }
    static void TwoUp(CMainDialog& d, int, int64_t) { ShiftLevels(d, 2); }
    static void TwoDown(CMainDialog& d, int, int64_t) { ShiftLevels(d, -2); }
    // Turns an editor method without arguments into a table action, so each such key needs only
    // its row. Without an editor panel the key does nothing.
    template <void (CNXChannelsEditorDialog::*command)()> static void Editor(CMainDialog& d, int, int64_t)
    {
        if (CNXChannelsEditorDialog* editor = d.LevelEditorPanel())
            (editor->*command)();
    }
    static void EmptyLevelField(CMainDialog& d, int, int64_t)
    {
        if (CNXChannelsEditorDialog* editor = d.LevelEditorPanel())
            if (wxTextCtrl* field = editor->LevelField()) {
                // ChangeValue, unlike SetValue, sends no text event, so emptying the field does
                // not look like typing to its handlers.
                field->ChangeValue(wxString());
                field->SetFocus();
            }
    }
    // Both key ranges give index 0 to 3: '3' (51) - '1' (49) is 2, and numpad 3 (99) - 97 is 2.
    // The test can tell them apart because the digit codes lie below VK_NUMPAD1.
    static void LevelPreset(CMainDialog& d, int key, int64_t)
    {
        const int index = key >= VK_NUMPAD1 ? key - VK_NUMPAD1 : key - '1';
        if (CNXChannelsEditorDialog* editor = d.LevelEditorPanel())
            editor->OnLevelButton(index);
    }
    // Acts on the release of V with any modifiers, so the release that follows a Ctrl+V paste
    // comes here too; without an open recorder window nothing happens.
    static void RecordButtonLeft(CMainDialog& d, int, int64_t)
    {
        if (VSeqModule* recorder = d.m_pVSRecDialog)
            if (CVSRecDialog* window = recorder->Recorder())
                window->OnStopRecording();
    }
    static void RefreshEditor(CMainDialog& d, int, int64_t) { d.NotifyLevelEditor(); }
    // Goes through OnCommand as a click of the button with this id, so key and mouse share one
    // path.
    template <int id> static void Button(CMainDialog& d, int, int64_t) { d.OnCommand(id, ui::BN_CLICKED); }
    static void NextCueCrossfade(CMainDialog& d, int, int64_t)
    {
        if (CQZNXCueView* list = d.m_cueListViews.List())
            list->EditNextCueCrossfade();
    }
    static void ToggleMarkedStrips(CMainDialog& d, int, int64_t)
    {
        if (CSubMasterXMainView* strips = d.m_pSubPages->Strips())
            strips->ToggleMarkedStrips();
    }
    static void PauseStripFades(CMainDialog& d, int, int64_t)
    {
        if (CSubMasterXMainView* strips = d.m_pSubPages->Strips())
            strips->PauseAutoFades();
    }
    static void PageNext(CMainDialog& d, int, int64_t) { d.OnPageNext(); }
    static void PagePrevious(CMainDialog& d, int, int64_t) { d.OnPagePrevious(); }
    static void PageReload(CMainDialog& d, int, int64_t) { d.OnPageReload(); }
    static void QuitKey(CMainDialog& d, int ask)
    {
        // A quit in the middle of an automatic save or of a button's work would end the console
        // under it: the key is dropped then.
        if (d.m_autoSaving || d.m_buttonDepth > 0)
            return;
        // An answer of 0 means that the console stays open, so nothing below may run.
        if (d.Quit(ask) == 0)
            return;
        // The error code is cleared before the quit is posted, so the frame finds 0 when it
        // handles the command.
        ConsoleEnd().ConsoleErrorCode.store(0);
        if (DesktopFrame != nullptr)
            ui::PostUiMessage(ui::HandleOf(DesktopFrame), WM_CONSOLE_COMMAND, CONSOLE_CMD_QUIT, 0);
    }
    static void QuitAsking(CMainDialog& d, int, int64_t) { QuitKey(d, 1); }
    static void QuitAtOnce(CMainDialog& d, int, int64_t) { QuitKey(d, 0); }
    // The press only shows the button down; the cue is recorded on the release.
    static void Record(CMainDialog& d, int, int64_t l)
    {
        CXOwnerDrawButton* button = d.Button(IDC_MAIN_RECORD);
        if (Pressed(l)) {
            if (button != nullptr)
                button->SetShownPressed(true);
            return;
        }
        // The face comes up before the recording starts, so it is not left looking pressed while
        // OnRecordCue works.
        if (button != nullptr)
            button->SetShownPressed(false);
        d.OnRecordCue();
    }
    static void SaveShow(CMainDialog& d, int, int64_t) { d.OnSaveShow(); }
    static void Redraw(CMainDialog& d, int, int64_t)
    {
        if (DesktopFrame != nullptr)
            DesktopFrame->Refresh();
        d.Refresh();
    }
    // F1 to F8 give strips 0 to 7, and with Shift 8 to 15: F3 is index 2, Shift+F3 is index 10.
    // Null without a bank. The strip stays the bank's, and the caller only borrows it.
    static SubMasterStrip* StripOfKey(CMainDialog& d, int key, int64_t lParam)
    {
        SubMasterBank* bank = d.m_context.subMasterBank;
        if (bank == nullptr)
            return nullptr;
        return &bank->Strip(key - VK_F1 + ((lParam & KEY_FLAG_SHIFT) ? 8 : 0));
    }
    // Press and release must reach the same strip, or one would stay held; WithPressModifiers sees
    // to that by keeping the Shift of the press.
    static void StripButton(CMainDialog& d, int key, int64_t l)
    {
        if (SubMasterStrip* strip = StripOfKey(d, key, l)) {
            if (Pressed(l))
                strip->PressButton();
            else
                strip->ReleaseButton();
        }
    }
    // This is the one action whose row lets repeats through. The last argument tells the masters
    // whether this is the stroke's first event or a repeat of a held key.
    static void Independent(CMainDialog& d, int key, int64_t l)
    {
        if (IndependentMasters* independents = d.m_pIndependentsDialog->Masters())
            independents->ApplyKeyCommand(key - VK_F1, Pressed(l) ? INDEP_KEY_DOWN : INDEP_KEY_UP,
                                          (l & KEY_FLAG_FIRST) != 0);
    }
    // The key code is passed on as it is, not as an index from VK_F1.
    static void Macro(CMainDialog& d, int key, int64_t) { StartMacroByKey(*d.m_context.transport, key); }

    // Keys not listed do nothing; the first row that takes the key with its modifiers on its edge
    // acts (a held key's repeats only where the row says so).
    static constexpr Row TABLE[] = {
        {VK_BACK, VK_BACK, 0, 0, ON_BOTH, false, Back, "back"},
        {VK_PAUSE, VK_PAUSE, 0, 0, ON_BOTH, false, Hold, "hold"},
        {VK_SPACE, VK_SPACE, ALT, 0, ON_BOTH, false, Go, "go"},
        {VK_SPACE, VK_SPACE, ALT, ALT, ON_RELEASE, false, RelocateDeviceCues, "device-cues"},
        {VK_PRIOR, VK_PRIOR, 0, 0, ON_PRESS, false, PageUp, "page-up"},
        {VK_NEXT, VK_NEXT, 0, 0, ON_PRESS, false, PageDown, "page-down"},
        // One restart a stroke, on the press.
        {VK_HOME, VK_HOME, CTRL, CTRL, ON_PRESS, false, EngineRestart, "engine-restart"},
        {VK_UP, VK_UP, SHIFT | CTRL, 0, ON_PRESS, false, StepUp, "step-up"},
        {VK_UP, VK_UP, SHIFT | CTRL, CTRL, ON_PRESS, false, TwoUp, "two-up"},
        {VK_UP, VK_UP, SHIFT | CTRL, SHIFT, ON_PRESS, false, Editor<&CNXChannelsEditorDialog::OnLevelDefault>,
         "level-default"},
        {VK_UP, VK_UP, SHIFT | CTRL, SHIFT | CTRL, ON_PRESS, false, Editor<&CNXChannelsEditorDialog::OnLevelFull>,
         "level-full"},
        {VK_DOWN, VK_DOWN, SHIFT | CTRL, 0, ON_PRESS, false, StepDown, "step-down"},
        {VK_DOWN, VK_DOWN, SHIFT | CTRL, CTRL, ON_PRESS, false, TwoDown, "two-down"},
        {VK_DOWN, VK_DOWN, SHIFT | CTRL, SHIFT, ON_PRESS, false, Editor<&CNXChannelsEditorDialog::OnLevelZero>,
         "level-zero"},
        {VK_DELETE, VK_DELETE, 0, 0, ON_PRESS, false, EmptyLevelField, "level-field"},
        {'1', '4', 0, 0, ON_PRESS, false, LevelPreset, "level-preset"},
        {VK_NUMPAD1, VK_NUMPAD1 + 3, 0, 0, ON_PRESS, false, LevelPreset, "level-preset"},
        {'C', 'C', CTRL, CTRL, ON_PRESS, false, Editor<&CNXChannelsEditorDialog::OnCopyChannels>, "copy"},
        {'X', 'X', CTRL, CTRL, ON_PRESS, false, Editor<&CNXChannelsEditorDialog::OnCutChannels>, "cut"},
        {'Y', 'Y', CTRL, CTRL, ON_PRESS, false, Editor<&CNXChannelsEditorDialog::OnLevelsFromCue>, "levels-from-cue"},
        {'V', 'V', CTRL, CTRL, ON_PRESS, false, Editor<&CNXChannelsEditorDialog::OnPasteChannels>, "paste"},
        {'V', 'V', 0, 0, ON_RELEASE, false, RecordButtonLeft, "recorder"},
        {'E', 'E', 0, 0, ON_BOTH, false, RefreshEditor, "refresh-editor"},
        {'G', 'G', SHIFT, 0, ON_RELEASE, false, Button<IDC_MAIN_GOTO>, "goto"},
        {'G', 'G', SHIFT, SHIFT, ON_RELEASE, false, Button<IDC_MAIN_NEXT>, "next"},
        // One question and one popup a stroke, on the press.
        {'I', 'I', 0, 0, ON_PRESS, false, Button<IDC_MAIN_SEQ_RESTART>, "seq-restart"},
        {'L', 'L', 0, 0, ON_PRESS, false, NextCueCrossfade, "crossfade"},
        {'M', 'M', SHIFT, 0, ON_PRESS, false, ToggleMarkedStrips, "toggle-strips"},
        {'M', 'M', SHIFT, SHIFT, ON_PRESS, false, PauseStripFades, "pause-strips"},
        {'P', 'P', SHIFT, SHIFT, ON_RELEASE, false, PageNext, "page-next"},
        {'P', 'P', SHIFT | CTRL, CTRL, ON_RELEASE, false, PagePrevious, "page-previous"},
        {'P', 'P', SHIFT | CTRL, 0, ON_RELEASE, false, PageReload, "page-reload"},
        {'Q', 'Q', CTRL, 0, ON_RELEASE, false, QuitAsking, "quit"},
        {'Q', 'Q', CTRL, CTRL, ON_RELEASE, false, QuitAtOnce, "quit-at-once"},
        {'R', 'R', 0, 0, ON_BOTH, false, Record, "record"},
        {'S', 'S', 0, 0, ON_RELEASE, false, SaveShow, "save"},
        {'Z', 'Z', 0, 0, ON_RELEASE, false, Redraw, "redraw"},
        {VK_F1, VK_F8, CTRL, 0, ON_BOTH, false, StripButton, "strip"},
        {VK_F1, VK_F8, CTRL, CTRL, ON_BOTH, true, Independent, "independent"},
        {VK_F9, VK_F12, 0, 0, ON_PRESS, false, Macro, "macro"},
    };

    // BREVANTOR_TEST_MODE: "key:<action>[:<strip or independent>]:<press|release>" for every
    // action taken.
    static void TellKey(const Row& row, int key, int64_t lParam)
    {
        std::string line = std::string("key:") + row.name;
        // Numbers are told from 1, unlike the indexes: F3 is 2 + 1 = 3, Shift+F3 is 2 + 9 = 11.
        if (row.action == StripButton)
            line += ":" + std::to_string(key - VK_F1 + ((lParam & KEY_FLAG_SHIFT) ? 9 : 1));
        else if (row.action == Independent)
            line += ":" + std::to_string(key - VK_F1 + 1);
        line += Pressed(lParam) ? ":press" : ":release";
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }

    // A key's release and repeats take the modifiers of its press: a Shift, Ctrl or Alt let go
    // first must neither leave strip 11 or an independent held while strip 3 is released, nor
    // turn Ctrl+Q into Q.
    static int64_t WithPressModifiers(CMainDialog& dialog, int key, int64_t lParam)
    {
        // A code outside the array has no stored press and keeps the modifiers it came with.
        if (key < 0 || key >= static_cast<int>(dialog.m_keyPressModifiers.size()))
            return lParam;
        constexpr int64_t MODIFIERS = SHIFT | CTRL | ALT;
        // A value of 0 or more is the modifier set of the press, where 0 means none held; -1 means
        // that no press is stored. Example: Shift+F3 stores SHIFT; if Shift is let go first, F3's
        // release arrives without it, gets it back here and still finds strip index 10.
        int64_t& held = dialog.m_keyPressModifiers[key];
        if (Pressed(lParam) && (lParam & KEY_FLAG_FIRST) != 0)
            held = lParam & MODIFIERS;
        else if (held >= 0)
            lParam = (lParam & ~MODIFIERS) | held;
        // The stroke is over: the next one must bring its own first press and cannot inherit these
        // modifiers.
        if (!Pressed(lParam))
            held = -1;
        return lParam;
    }

    static void Dispatch(CMainDialog& dialog, int64_t lParam)
    {
        const int key = static_cast<int>(lParam & 0xFFFF);
        // Done before the search, because the rows compare modifiers, and for keys that no row
        // takes as well, so that their stored press is cleared on release.
        lParam = WithPressModifiers(dialog, key, lParam);
        const KeyEdge edge = Pressed(lParam) ? ON_PRESS : ON_RELEASE;
        const bool first = (lParam & KEY_FLAG_FIRST) != 0;
        for (const Row& row : TABLE) {
            if (key < row.first || key > row.last || (lParam & row.mask) != row.held || (row.edge & edge) == 0)
                continue;
            // Returns instead of trying further rows: a repeat that its row does not want is
            // dropped. The test does not look at the edge, so a release must carry KEY_FLAG_FIRST
            // too in order to reach a row without repeats.
            if (!first && !row.repeats)
                return;
            // Told before the action runs, so the line is out even when the action opens a
            // question or ends the console.
            if (MainDialogTestMode())
                TellKey(row, key, lParam);
            row.action(dialog, key, lParam);
            return;
        }
    }
};

// Keys are dropped until a show is loaded, while they are switched off and when there is no
// transport. The actions rely on this: ShiftLevels and Macro, for example, use the transport
// without testing it.
void CMainDialog::OnConsoleKey(int64_t lParam)
{
    if (!m_showLoaded || !m_context.ConsoleKeysEnabled.load() || m_core.transport == nullptr)
        return;
    ConsoleKeyActions::Dispatch(*this, lParam);
}
