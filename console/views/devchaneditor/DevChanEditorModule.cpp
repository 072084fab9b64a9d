#include "console/views/devchaneditor/DevChanEditorModule.h"

#include "console/records/ConsoleMessages.h"
#include "console/views/devchaneditor/DevChanEditorDialog.h"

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
    return panel;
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
