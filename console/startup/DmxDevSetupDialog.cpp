/*
 * Lets the operator change the interface's frame rate, break and mark-after-break times and sends
 * them to the running engine. OnInitDialog reads the engine's record into m_record and sets up the
 * controls; OnOK asks for confirmation, gathers the slider values, and has ApplyToEngine stop
 * output, send them and resume. Only after full success are the shared copy and the settings file
 * updated. Engine commands and pauses may let the window go, so a handle taken beforehand is
 * checked after them, before any member is touched.
 */
#include "console/startup/DmxDevSetupDialog.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <string>

#include <wx/statbmp.h>
#include <wx/utils.h>

#include "console/core/DmxInitFile.h"
#include "console/core/EngineLink.h"
#include "console/core/PlaybackGuard.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/SliderControls.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/UiImageTable.h"
#include "console/startup/SplashDialog.h"
#include "platform/PumpedWait.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "toolshared/InterfaceSettings.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

using namespace facepack;

const int CDmxDevSetupPromptDialog::TEMPLATE_ENTRY = IDD_DMX_PROMPT_ENTRY;
const int CDmxDevSetupDialog::TEMPLATE_ENTRY = IDD_DMX_SETUP_ENTRY;

namespace {

// One setting of the dialog: its adjustable bit, its controls, its step and where the record keeps
// its range, default and value.
struct SettingControls {
    // Tested against the record's adjustable field; a setting whose bit is clear is hidden and
    // never changed.
    int32_t bit;
    int slider, value, valueFrame, minimum, maximum, unit, defaultKey;
    // How much one slider position is worth. Positions times this give the value in the record.
    int step;
    // Pointers to members, so that one loop can serve all three settings; a further setting needs
    // a row in the table and a step in ApplyToEngine.
    int32_t DmxInitRecord::*min;
    int32_t DmxInitRecord::*max;
    int32_t DmxInitRecord::*def;
    int32_t DmxInitRecord::*current;
};

const SettingControls kSettings[] = {
    {DMX_ADJUSTABLE_RATE, IDC_DMX_SETUP_RATE_SLIDER, IDC_DMX_SETUP_RATE_VALUE, IDC_DMX_SETUP_RATE_VALUE_FRAME,
     IDC_DMX_SETUP_RATE_MIN, IDC_DMX_SETUP_RATE_MAX, IDC_DMX_SETUP_RATE_UNIT, IDC_DMX_SETUP_RATE_DEFAULT, 1,
     &DmxInitRecord::frameRateMin, &DmxInitRecord::frameRateMax, &DmxInitRecord::frameRateDefault,
     &DmxInitRecord::frameRate},
    {DMX_ADJUSTABLE_BREAK, IDC_DMX_SETUP_BREAK_SLIDER, IDC_DMX_SETUP_BREAK_VALUE, IDC_DMX_SETUP_BREAK_VALUE_FRAME,
     IDC_DMX_SETUP_BREAK_MIN, IDC_DMX_SETUP_BREAK_MAX, IDC_DMX_SETUP_BREAK_UNIT, IDC_DMX_SETUP_BREAK_DEFAULT, 10,
     &DmxInitRecord::breakMin, &DmxInitRecord::breakMax, &DmxInitRecord::breakDefault, &DmxInitRecord::breakTime},
    {DMX_ADJUSTABLE_MAB, IDC_DMX_SETUP_MAB_SLIDER, IDC_DMX_SETUP_MAB_VALUE, IDC_DMX_SETUP_MAB_VALUE_FRAME,
     IDC_DMX_SETUP_MAB_MIN, IDC_DMX_SETUP_MAB_MAX, IDC_DMX_SETUP_MAB_UNIT, IDC_DMX_SETUP_MAB_DEFAULT, 10,
     &DmxInitRecord::markAfterBreakMin, &DmxInitRecord::markAfterBreakMax, &DmxInitRecord::markAfterBreakDefault,
     &DmxInitRecord::markAfterBreak},
};

void SetConsoleKeys(bool enabled)
{
    ui::ExchangeConsoleKeysEnabled(enabled);
}

template <std::size_t N> wxString FieldText(const char (&field)[N])
{
    // A field filled to its last byte has no terminator, so the length is bounded by the array
    // size.
    const std::size_t length = strnlen(field, N);
    return wxString::FromUTF8(platform::Cp1252ToUtf8(std::string_view(field, length)));
}

wxString CurrentDeviceName()
{
    return wxString::FromUTF8(platform::Cp1252ToUtf8(
        DmxDeviceName(TheEngineInterface().CurrentInterfaceType, TheEngineInterface().CurrentDmxDetect)));
}

// The parameter of the next command, as the engine reads it.
void SetEngineParameter(int32_t value)
{
    // Must be called before the command that uses the value is sent. The release order makes the
    // value visible to a reader that loads it with acquire. Without an engine block nothing is
    // stored.
    if (EngineSharedBlock* block = EngineBlock())
        std::atomic_ref<int32_t>(block->parameter).store(value, std::memory_order_release);
}

}  // namespace

// The prompt.

bool CDmxDevSetupPromptDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    SetLabel(wxString::FromUTF8("DMX Device Setup  -  ") + CurrentDeviceName());
    if (wxWindow* text = Control(IDC_DMX_PROMPT_TEXT))
        text->SetLabel(wxString::FromUTF8(DMX_SETUP_PROMPT_TEXT));
    return true;
}

bool CDmxDevSetupPromptDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    const int entry = SchemeEntryOfKind(kind);
    // Kinds outside the colour scheme are left to the default colours.
    if (entry < 0)
        return false;
    const ColorBrush& prompt = TheColorBrushTable().Prompt(entry);
    colors.back = ui::FromColorRef(prompt.back);
    // One text colour for every kind.
    colors.text = ui::FromColorRef(TheColorBrushTable().Prompt(SCHEME_DIALOG).text);
    return true;
}

// The setup dialog.

CDmxDevSetupDialog::CDmxDevSetupDialog(const DmxSetupContext& context) : CConsoleDialog(2, 12), m_context(context)
{
}

bool CDmxDevSetupDialog::Create(wxWindow* parent)
{
    // RunPrompt uses both pointers without testing them again and relies on this check.
    if (!m_context.screen.pack || !m_context.screen.dialogIds)
        return false;
    // Has to come before the template is built, so that the sliders are created as CSliderLabel;
    // the later lookups by that class depend on it.
    for (const SettingControls& s : kSettings)
        SetControlClass(s.slider, ConsoleControlClass<CSliderLabel>());
    // The console's keys come back when the window goes, however it ends.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        // Destroy events of child controls travel up to this handler as well. The comparison below
        // keeps a vanishing child from turning the keys on while the dialog is still open.
        event.Skip();
        if (event.GetEventObject() == this)
            SetConsoleKeys(true);
    });
    return CreateFromTemplate(parent, *m_context.screen.pack, m_context.screen.dialogIds[TEMPLATE_ENTRY]);
}

bool CDmxDevSetupDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    // Paired with the destroy handler bound in Create, which turns the keys on again.
    SetConsoleKeys(false);
    BindQuickHelpKey(this, DMX_SETUP_HELP_PAGE);
    for (int id : {IDC_DMX_SETUP_LINE1, IDC_DMX_SETUP_LINE2, IDC_DMX_SETUP_RATE_VALUE, IDC_DMX_SETUP_BREAK_VALUE,
                   IDC_DMX_SETUP_MAB_VALUE, IDC_DMX_SETUP_LINE3})
        InsetWindowByOnePixel(Control(id));

    const ui::WindowHandle self = Handle();
    // The engine's own copy of the settings, with what the interface itself reports.
    std::memset(&m_record, 0, sizeof m_record);
    // Without an answer the record stays all zero. Its adjustable field is then 0 too, so the loop
    // below hides all three settings and the OK button goes as well.
    if (SendEngineCommand(ENGINE_CMD_READ_PARAMS) != 0)
        if (const EngineSharedBlock* block = EngineBlock())
            std::memcpy(&m_record, &block->dmxInit, sizeof m_record);
    // The command may have let events through and the window may be gone; false stops the setup
    // before a control is touched.
    if (!ui::WindowFromHandle(self))
        return false;
    if (wxWindow* device = Control(IDC_DMX_SETUP_LINE1))
        device->SetLabel(CurrentDeviceName());
    if (wxWindow* name = Control(IDC_DMX_SETUP_LINE2))
        name->SetLabel(FieldText(m_record.settingsName));

    m_channels = 0;
    // The reply comes back in the same parameter field that carries values to the engine. Only its
    // low 16 bits count: 0x00010200 would give 512. Without a reply the line reads 0 channels.
    if (SendEngineCommand(ENGINE_CMD_CHANNEL_COUNT) != 0)
        if (const EngineSharedBlock* block = EngineBlock())
            m_channels = std::atomic_ref<const int32_t>(block->parameter).load(std::memory_order_acquire) & 0xFFFF;
    if (!ui::WindowFromHandle(self))
        return false;
    if (wxWindow* count = Control(IDC_DMX_SETUP_LINE3))
        count->SetLabel(wxString::Format("%d  channels", m_channels));
    ShowLamp(DMX_LAMP_OK);

    for (const SettingControls& s : kSettings) {
        // Sliders of fixed settings are set up too and only hidden afterwards. OnOK leaves them
        // out by the same bit.
        if (auto* slider = Control<CSliderLabel>(s.slider))
            slider->Setup(m_record.*s.min, m_record.*s.max, m_record.*s.current, s.step, this, s.value, s.minimum,
                          s.maximum);
        if (m_record.adjustable & s.bit)
            continue;
        for (int id : {s.slider, s.value, s.valueFrame, s.minimum, s.maximum, s.unit, s.defaultKey})
            if (wxWindow* control = Control(id))
                control->Hide();
    }
    // With nothing to adjust there is nothing to apply. OnOK makes the same test, so it does not
    // depend on the button being hidden.
    if (m_record.adjustable == 0)
        if (wxWindow* ok = Control(ui::IDOK))
            ok->Hide();
    return true;
}

void CDmxDevSetupDialog::OnCommand(int id, int code)
{
    for (const SettingControls& s : kSettings)
        if (id == s.defaultKey && code == ui::BN_CLICKED) {
            // Moves the slider only; the record and the engine keep their values until OK is
            // confirmed. While values are being sent the click is swallowed.
            if (!m_applying)
                if (auto* slider = Control<CSliderLabel>(s.slider))
                    slider->SetValue(m_record.*s.def);
            return;
        }
    if (id == IDC_DMX_SETUP_DRIVER_INFO && code == ui::BN_CLICKED) {
        // The engine shows its information dialog owned by this one; no reply is awaited.
        if (EngineSharedBlock* block = EngineBlock())
            std::atomic_ref<uint64_t>(block->ownerWindow).store(ui::NativeWindowId(this), std::memory_order_release);
        PostEngineCommand(ENGINE_CMD_SHOW_INFO);
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}

void CDmxDevSetupDialog::OnCancel()
{
    // Not while values are being sent: the engine would be left half set with output stopped.
    if (m_applying)
        return;
    CConsoleDialog::OnCancel();
}

bool CDmxDevSetupDialog::RunPrompt()
{
    CDmxDevSetupPromptDialog prompt;
    // A prompt that cannot be built counts as a refusal, so nothing is sent without a
    // confirmation.
    if (!prompt.CreateFromTemplate(this, *m_context.screen.pack,
                                   m_context.screen.dialogIds[CDmxDevSetupPromptDialog::TEMPLATE_ENTRY]))
        return false;
    return prompt.RunModal() == ui::IDOK;
}

void CDmxDevSetupDialog::OnOK()
{
    // The prompt and the pauses handle events, so a second OK can arrive while the first is still
    // at work; it is dropped here.
    if (m_applying || m_record.adjustable == 0)
        return;
    const ui::WindowHandle self = Handle();
    m_applying = true;
    const bool confirmed = RunPrompt();
    // Once the window is gone, not even m_applying may be written.
    if (!ui::WindowFromHandle(self))
        return;
    if (!confirmed) {
        m_applying = false;
        m_lastApply = DmxSetupApply::Refused;
        return;
    }
    // Starts from the engine's record, so settings that are not adjustable keep the values that
    // were read.
    DmxInitRecord updated = m_record;
    // Turns positions back into values: with the break's step of 10, position 18 is stored as 180,
    // while with the rate's step of 1 position 30 stays 30.
    for (const SettingControls& s : kSettings)
        if (updated.adjustable & s.bit)
            if (auto* slider = Control<CSliderLabel>(s.slider))
                updated.*s.current = slider->GetPos() * s.step;
    // ApplyToEngine sends what is in m_record, so the new values have to be there first.
    m_record = updated;
    const bool ok = ApplyToEngine();
    if (!ui::WindowFromHandle(self))
        return;
    // The shared copy and the file change only when the engine took all three values; a failure
    // leaves both as they were.
    if (ok) {
        std::memcpy(&TheEngineInterface().CurrentDmxInit, &m_record, sizeof m_record);
        SaveRecord();
    }
    // The dialog stays open either way, so the operator can read the outcome and try again or
    // close it.
    m_lastApply = ok ? DmxSetupApply::Succeeded : DmxSetupApply::Failed;
    m_applying = false;
}

void CDmxDevSetupDialog::SaveRecord()
{
    // Only an existing, whole DMXinit.bin is rewritten (one record replaced); anything else is
    // left as it is, as a file that cannot be opened is.
    std::string error;
    const std::optional<std::string> folder = ResolveSettingsFolder(error);
    if (!folder)
        return;
    const std::string path = *folder + "/" + DMX_INIT_FILE_NAME;
    // The same path limit as elsewhere in the console; a longer path means the new settings last
    // only in memory.
    if (path.size() > CONSOLE_PATH_MAX_CHARS)
        return;
    // The interface type selects which record is replaced. The result is not passed on: the engine
    // already runs with the new values, and m_lastApply speaks of the engine alone.
    WriteDmxInitRecord(path, TheEngineInterface().CurrentInterfaceType, m_record, error);
}

bool CDmxDevSetupDialog::ApplyToEngine()
{
    const ui::WindowHandle self = Handle();
    // Waits while events are handled, then tells whether the window is still there. On false the
    // caller has to return at once without touching a member. A full run pauses four times: once
    // after the blackout and once after each of the three commands.
    auto pause = [&self] {
        platform::WaitPumping(STEP_PAUSE_MS);
        return ui::WindowFromHandle(self) != nullptr;
    };
    ShowLamp(DMX_LAMP_OFF);
    SetProgress("Disabling DMX ...");
    // Playback is optional. It is held from here until all the values are in, so that no show
    // levels follow the blackout frame.
    if (m_context.playback)
        m_context.playback->BeginShowChange();
    SetStatusDmxNo(true);
    // A blackout frame first.
    static const uint8_t zeros[ENGINE_CHANNEL_COUNT] = {};
    // Sent before the timing changes, so that the fixtures are left dark and not at their last
    // levels while output is stopped.
    SendEngineLevels(zeros);
    if (!pause())
        return false;

    ShowLamp(DMX_LAMP_BUSY);
    const struct {
        const char* text;
        int32_t value;
        int command;
    } steps[] = {
        {"Setting MAB time ...", m_record.markAfterBreak, ENGINE_CMD_SET_MAB},
        {"Setting BREAK time ...", m_record.breakTime, ENGINE_CMD_SET_BREAK},
        {"Setting frame rate ...", m_record.frameRate, ENGINE_CMD_SET_RATE},
    };
    for (const auto& step : steps) {
        SetProgress(step.text);
        // The engine has a single parameter field, so each value is written just before its own
        // command and must not be changed until that command has returned.
        SetEngineParameter(step.value);
        const int result = SendEngineCommand(step.command);
        // The window is checked before the result, because showing an error needs the window's
        // controls.
        if (!pause())
            return false;
        // Zero means the engine did not carry out the command. The remaining steps are dropped,
        // though values sent earlier in the loop have already reached the engine.
        if (result == 0) {
            // Output stays stopped and "DMX :  No" stays up until the engine is restarted.
            ShowLamp(DMX_LAMP_ERROR);
            SetProgress("Error !");
            return false;
        }
    }
    // Reached only when all three commands worked; playback resumes before the status bit is
    // cleared.
    if (m_context.playback)
        m_context.playback->EndShowChange();
    SetStatusDmxNo(false);
    ShowLamp(DMX_LAMP_OK);
    SetProgress("Succeeded !");
    return true;
}

void CDmxDevSetupDialog::SetStatusDmxNo(bool on)
{
    // The status word is optional. The atomic operations change this one bit and keep the others,
    // even if another thread alters them at the same time.
    if (!m_context.statusWord)
        return;
    if (on)
        m_context.statusWord->fetch_or(STATUS_DMX_NO);
    else
        m_context.statusWord->fetch_and(~STATUS_DMX_NO);
}

void CDmxDevSetupDialog::SetProgress(const char* text)
{
    if (wxWindow* line = Control(IDC_DMX_SETUP_LINE4)) {
        line->SetLabel(wxString::FromUTF8(text));
        // Paints right away, so that the text is already up when the next engine command blocks.
        line->Update();
    }
}

void CDmxDevSetupDialog::ShowLamp(int lamp)
{
    // Remembered even when the template has no picture control.
    m_lamp = lamp;
    auto* picture = Control<wxStaticBitmap>(IDC_DMX_SETUP_PICTURE);
    if (!picture)
        return;
    // The lamp is used directly as an index, so callers must pass one of the DMX_LAMP_ values.
    const ui::OwnedBitmap& bitmap = TheUiImageTable().dmxStatus[static_cast<std::size_t>(lamp)];
    // A missing picture leaves the former one in place.
    if (bitmap)
        picture->SetBitmap(bitmap.Get());
    picture->Refresh();
    picture->Update();
}

void RunDmxDevSetupDialog(wxWindow* parent, const DmxSetupContext& context)
{
    // The dialog lives on the stack, which works because RunModal returns only when it has ended.
    // If it cannot be created, the call returns quietly and nothing changes.
    CDmxDevSetupDialog dialog(context);
    if (!dialog.Create(parent))
        return;
    dialog.RunModal();
}
