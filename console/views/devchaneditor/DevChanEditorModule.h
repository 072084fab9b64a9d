#pragma once
// The device channel editor's module: the panel made over the level editor's place, hidden until
// a device is picked on the stage, and the owner of the device view command (8710), which it
// hands to the main dialog's opener.
#include <functional>
#include <memory>

#include "console/views/ViewModule.h"

namespace ui {
class ResourceSource;
}
class CNXDevChanEditorDialog;

class DevChanEditorModule : public ViewModule {
public:
    // pack: the main dialog's screen pack, read when the panel is made (null: none is made).
    DevChanEditorModule(ConsoleContext& context, const ui::ResourceSource* const& pack);
    ~DevChanEditorModule() override;

    const char* Name() const override { return "Device channel editor"; }
    wxWindow* Make(const ViewPlace& place) override;
    std::span<const uint64_t> SubCodes() const override;
    // 8710 with a channel index: the opener (the main dialog's OpenDeviceView) runs on it.
    void OnConsoleCommand(uint64_t subCode, int64_t lParam) override;
    void SetOpener(std::function<void(int channel)> open) { m_open = std::move(open); }

    // The panel; null when not made or gone.
    CNXDevChanEditorDialog* Panel() const;
    // The panel's LoadDevice and HomeSelectedDevices; nothing without the panel.
    void LoadDevice(int channel);
    void HomeSelectedDevices();

private:
    // The context's device control entries of the editor's rows, from the panel's making to its end.
    void FillDeviceControls(wxWindow* panel);
    void ClearDeviceControls();

    const ui::ResourceSource* const& m_pack;
    std::function<void(int channel)> m_open;
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);  // expires with the module
};
