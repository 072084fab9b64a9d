#include "console/views/grandmaster/GrandMasterModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/views/grandmaster/GrandMasterDialog.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <thread>

namespace {

constexpr uint64_t kGrandMasterSubCodes[] = {CONSOLE_CMD_GRAND_MASTER_PANEL};
// How long a worker waits for room among the transport's commands before the word is dropped.
constexpr auto kQueueRoomWait = std::chrono::seconds(2);

void PrintPlace(const std::string& name, const wxRect& place)
{
    std::fprintf(stderr, "%s:%d:%d:%d:%d\n", name.c_str(), place.x, place.y, place.width, place.height);
}

// The fader's thumb at a few percents ("gm-thumb:<percent>:", one row at the thumb's centre) and
// the three switches on the screen.
void PrintPlaces(const CGrandMasterDialog& panel)
{
    if (const CGMSlider* fader = panel.Fader()) {
        const wxRect thumb = fader->GetThumbRect();
        for (int percent : {100, 75, 50, 25, 0}) {
            const wxPoint at = fader->ClientToScreen(wxPoint(thumb.x, fader->CoordinateOf(fader->Maximum() - percent)));
            PrintPlace("gm-thumb:" + std::to_string(percent), wxRect(at.x, at.y, thumb.width, 1));
        }
    }
    const std::pair<int, const char*> toggles[] = {{facepack::IDC_GM_XOUTBO, "gm-xoutbo"},
                                                   {facepack::IDC_GM_BLACKOUT, "gm-blackout"},
                                                   {facepack::IDC_GM_FREEZE, "gm-freeze"}};
    for (const auto& [id, name] : toggles)
        if (const wxWindow* toggle = panel.FindWindow(id))
            PrintPlace(name, toggle->GetScreenRect());
}

}  // namespace

GrandMasterModule::GrandMasterModule(ConsoleContext& context, const ui::ResourceSource* const& pack)
    : ViewModule(context), m_pack(pack)
{
}

GrandMasterModule::~GrandMasterModule()
{
    if (CueTransport* transport = Context().transport)
        transport->SetGrandMasterRoute(nullptr);
}

std::span<const uint64_t> GrandMasterModule::SubCodes() const
{
    return kGrandMasterSubCodes;
}

CGrandMasterDialog* GrandMasterModule::Panel() const
{
    return dynamic_cast<CGrandMasterDialog*>(Window());
}

wxWindow* GrandMasterModule::Make(const ViewPlace& place)
{
    DestroyWindow();
    ui::TemplatePage* mainDialog = Context().TheMainDialog;
    if (m_pack == nullptr)
        return nullptr;
    GrandMasterPanelState state;
    if (mainDialog != nullptr)
        state.owner = mainDialog->GetScreenRect();
    CueTransport* transport = Context().transport;
    // From here the queued words of the other threads go through the panel while it is open.
    if (transport != nullptr)
        transport->SetGrandMasterRoute([this](int32_t word) { ApplyOnUiThread(word); });
    if (const LiveOutputState* live = Context().live) {
        state.blackout = live->blackoutOn.load(std::memory_order_relaxed);
        state.freeze = live->freezeOn.load(std::memory_order_relaxed);
        state.xoutBlackout = live->xoutBlackoutOn.load(std::memory_order_relaxed);
        state.percent = live->grandMasterPercent.load(std::memory_order_relaxed);
    }
    auto* panel =
        new CGrandMasterDialog(mainDialog != nullptr ? ui::HandleOf(mainDialog) : ui::kNoWindow, transport, state);
    if (!panel->Create(place.parent, *m_pack, facepack::IDD_GRAND_MASTER)) {
        panel->Destroy();
        return nullptr;
    }
    SetWindow(panel);
    if (place.shown)
        panel->Show();
    // For the tests that drive the console from outside: the places to click, then the percent.
    if (std::getenv("BREVANTOR_TEST_MODE")) {
        PrintPlaces(*panel);
        std::fprintf(stderr, "gm:open:%d\n", static_cast<int>(state.percent));
        std::fflush(stderr);
    }
    return panel;
}

void GrandMasterModule::OpenPanel()
{
    ui::TemplatePage* mainDialog = Context().TheMainDialog;
    wxWindow* frame = mainDialog != nullptr ? mainDialog->GetParent() : nullptr;
    if (Make({frame, wxID_ANY, wxDefaultPosition, wxDefaultSize}) != nullptr && m_refreshEditor)
        m_refreshEditor();
}

void GrandMasterModule::OnConsoleCommand(uint64_t subCode, int64_t)
{
    if (subCode == CONSOLE_CMD_GRAND_MASTER_PANEL)
        OpenPanel();
}

void GrandMasterModule::ApplyOnUiThread(int32_t word)
{
    if (CGrandMasterDialog* panel = Panel()) {
        panel->ApplyCommand(static_cast<uint16_t>(word & 0xFFFF));
        return;
    }
    if (CueTransport* transport = Context().transport)
        transport->ApplyGrandMasterCommand(word);
}

bool GrandMasterModule::ApplyCommand(int32_t word)
{
    if (ui::IsUiThread()) {
        ApplyOnUiThread(word);
        return true;
    }
    CueTransport* transport = Context().transport;
    if (transport == nullptr)
        return false;
    // A macro or a network burst may outrun the drain: the worker waits for room rather than
    // losing a word, and keeps its order behind the words and GOs it queued before.
    const TransportCommand command{TransportOp::GrandMaster, 0.0f, 0, word};
    const auto until = std::chrono::steady_clock::now() + kQueueRoomWait;
    while (!transport->PostCommand(command)) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
    return true;
}
