#include "console/views/devchaneditor/DevChanEditorModule.h"

#include "console/context/ConsoleContext.h"
#include "console/records/ConsoleMessages.h"
#include "console/views/devchaneditor/DevChanEditorDialog.h"

#include <wx/textctrl.h>

namespace {

constexpr uint64_t SUB_CODES[] = {CONSOLE_CMD_DEVICE_VIEW};

}  // namespace

DevChanEditorModule::DevChanEditorModule(ConsoleContext& context, const ui::ResourceSource* const& pack)
    : ViewModule(context), m_pack(pack)
{
}

wxWindow* DevChanEditorModule::Make(const ViewPlace& place)
{
    DestroyWindow();
    if (m_pack == nullptr || place.parent == nullptr)
        return nullptr;
    auto* panel = new CNXDevChanEditorDialog(Context());
    if (!panel->Create(place.parent, *m_pack, place.pos, place.size)) {
        panel->Destroy();
        return nullptr;
    }
    panel->Show(place.shown);
    SetWindow(panel);
    FillDeviceControls(panel);
    return panel;
}

DevChanEditorModule::~DevChanEditorModule()
{
    ClearDeviceControls();
}

// The MIDI device controls reach the rows while the panel exists, and act only while it is shown.
void DevChanEditorModule::FillDeviceControls(wxWindow* panel)
{
    DeviceControlHooks& controls = Context().DeviceControls;
    const auto shown = [this]() -> CNXDevChanEditorDialog* {
        CNXDevChanEditorDialog* editor = Panel();
        return editor != nullptr && editor->IsShown() ? editor : nullptr;
    };
    controls.addToParameter = [shown](int row, int increment) {
        if (CNXDevChanEditorDialog* editor = shown())
            editor->AddToParameter(row, increment);
    };
    // One step of the row's step size, in the sign of steps.
    controls.stepParameter = [shown](int row, int steps) {
        if (CNXDevChanEditorDialog* editor = shown(); editor != nullptr && steps != 0)
            editor->StepParameter(row, steps);
    };
    // The row's step size advances and wraps: eight sizes for the coarse half of a 16-bit pair,
    // else four; its value field then takes the focus with its text selected.
    controls.advanceRowStep = [shown](int row) {
        CNXDevChanEditorDialog* editor = shown();
        if (editor == nullptr || row < 0 || row >= CNXDevChanEditorDialog::kRows)
            return;
        const int sizes = editor->RowIsSixteenBit(row) ? CNXDevChanEditorDialog::kSteps : 4;
        editor->SetRowStepIndex(row, (editor->RowStepIndex(row) + 1) % sizes);
        if (wxTextCtrl* field = editor->ValueField(row)) {
            field->SetFocus();
            field->SelectAll();
        }
    };
    // The module may go before its panel (the main dialog ends its modules, then its windows):
    // its destructor has emptied the entries then, and the handler must not reach it.
    panel->Bind(wxEVT_DESTROY, [this, panel, alive = std::weak_ptr<char>(m_alive)](wxWindowDestroyEvent& event) {
        event.Skip();
        if (alive.expired())
            return;
        // A panel made since in its place keeps its entries.
        wxWindow* current = Window();
        if (event.GetEventObject() == panel && (current == nullptr || current == panel))
            ClearDeviceControls();
    });
}

void DevChanEditorModule::ClearDeviceControls()
{
    DeviceControlHooks& controls = Context().DeviceControls;
    controls.addToParameter = nullptr;
    controls.stepParameter = nullptr;
    controls.advanceRowStep = nullptr;
}

std::span<const uint64_t> DevChanEditorModule::SubCodes() const
{
    return SUB_CODES;
}

void DevChanEditorModule::OnConsoleCommand(uint64_t subCode, int64_t lParam)
{
    if (subCode != CONSOLE_CMD_DEVICE_VIEW)
        return;
    // A channel outside the console does nothing.
    if (lParam < 0 || lParam >= CONSOLE_CHANNELS || !m_open)
        return;
    m_open(static_cast<int>(lParam));
}

CNXDevChanEditorDialog* DevChanEditorModule::Panel() const
{
    return dynamic_cast<CNXDevChanEditorDialog*>(Window());
}

void DevChanEditorModule::LoadDevice(int channel)
{
    if (CNXDevChanEditorDialog* panel = Panel())
        panel->LoadDevice(channel);
}

void DevChanEditorModule::HomeSelectedDevices()
{
    if (CNXDevChanEditorDialog* panel = Panel())
        panel->HomeSelectedDevices();
}
