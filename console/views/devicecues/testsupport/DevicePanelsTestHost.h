#pragma once
// The device master panels over a console core without its main dialog: a HeadlessConsole whose
// playback clock ticks on its own thread, a window holding the 16 frames side by side as the
// device control window lays them, and a panel host that writes through the transport's guard,
// records the boxes and the posts, and hands the snap runs to the console's run clock. Test-only.
#include "console/core/HeadlessConsole.h"
#include "console/core/DeviceSnapClock.h"
#include "console/core/PlaybackGuard.h"
#include "console/devices/MoverRuntime.h"
#include "console/records/ShowObject.h"
#include "console/views/devicecues/DeviceMasterFrame.h"
#include "console/views/devicecues/DeviceMover.h"
#include "console/views/devicecues/DevicePanelHost.h"
#include "console/views/devicecues/DeviceSubMaster.h"
#include "screenpack/FacepackIds.h"
#include "ui/DialogTemplate.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <array>
#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace devicecuestest {

// Placeholders of the 16 frames in the host window, numbered as the device control window's.
inline constexpr int FIRST_FRAME_PLACE = 1255;

// The windows' poster: the core's messages to a panel reach its window, as the desktop frame's
// poster carries them; those to the console's own stand-in windows are dropped.
inline void PostToPanelWindow(ConsoleWindow window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    const auto handle = static_cast<ui::WindowHandle>(reinterpret_cast<uintptr_t>(window));
    if (reinterpret_cast<uintptr_t>(window) <= UINT32_MAX)
        ui::PostUiMessage(handle, message, wParam, lParam);
}

class TestPanelHost : public DevicePanelHost {
public:
    explicit TestPanelHost(HeadlessConsole& console) : m_console(console)
    {
        SetConsoleMessagePoster(&PostToPanelWindow);
    }
    ~TestPanelHost() override { SetConsoleMessagePoster(nullptr); }

    ConsoleStore& Store() override { return m_console.Store(); }
    ShowObject* Show() override { return &m_console.Show(); }
    void BetweenTicks(const std::function<void()>& work) override
    {
        TransportAccess access(m_console.Transport().Guard());
        work();
    }
    void PostToMainDialog(uint32_t subCode, int64_t lParam) override
    {
        posts.push_back(std::to_string(subCode) + ":" + std::to_string(lParam));
    }
    void ErrorBox(const char* text) override { boxes.push_back(BoxLine("error", text)); }
    void WarnBox(const char* text) override { boxes.push_back(BoxLine("warn", text)); }
    PlaybackGuard& Guard() override { return m_console.Transport().Guard(); }
    DeviceSnapClock& SnapClock() override { return m_console.SnapClock(); }

    static std::string BoxLine(const char* kind, const char* text)
    {
        std::string line = std::string("box:") + kind + ":";
        for (const char* c = text; *c != '\0'; ++c)
            line += *c == '\n' ? std::string("\\n") : std::string(1, *c);
        return line;
    }

    std::vector<std::string> posts;
    std::vector<std::string> boxes;

private:
    HeadlessConsole& m_console;
};

// The window of the 16 frames: one placeholder per frame, each the frame's size, side by side.
class PanelsWindow {
public:
    // frameSize: the frame template's size in pixels in the pack's class.
    bool Create(const ui::ResourceSource& pack, DevicePanelHost& host, const wxSize& frameSize, int pointSize)
    {
        for (int i = 0; i < 16; ++i)
            m_controls[i] = {
                ui::ControlKind::Placeholder, FIRST_FRAME_PLACE + i, 0, 0, 1, 1, ui::STYLE_VISIBLE, nullptr, 0};
        m_template = {9031,
                      "Device panels host",
                      "Microsoft Sans Serif",
                      int16_t(pointSize),
                      20,
                      20,
                      ui::STYLE_POPUP,
                      nullptr,
                      m_controls.data(),
                      16};
        window = new ui::TemplateDialog();
        if (!window->CreateFromTemplate(nullptr, m_template))
            return false;
        window->SetClientSize(wxSize(frameSize.x * 16 + 4, frameSize.y + 4));
        window->Move(0, 0);
        window->Show();
        for (int i = 0; i < 16; ++i) {
            wxWindow* place = window->Control(FIRST_FRAME_PLACE + i);
            place->SetSize(2 + i * frameSize.x, 2, frameSize.x, frameSize.y);
            place->Hide();
            auto* frame = new CXDeviceMasterFrame(host);
            if (!frame->CreateAt(pack, facepack::IDD_DEVICE_MASTER_FRAME, place->GetScreenRect(), i, window)) {
                frame->Destroy();
                return false;
            }
            frame->Show();
            frames[i] = frame;
        }
        return true;
    }
    void Destroy()
    {
        if (window != nullptr)
            window->Destroy();
        window = nullptr;
        frames.fill(nullptr);
    }

    ui::TemplateDialog* window = nullptr;
    std::array<CXDeviceMasterFrame*, 16> frames{};

private:
    std::array<ui::ControlTemplate, 16> m_controls{};
    ui::DialogTemplate m_template{};
};

}  // namespace devicecuestest
