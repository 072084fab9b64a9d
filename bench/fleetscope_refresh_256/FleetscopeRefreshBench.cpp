// Fleetscope's table refresh of 256 nodes (every row rebuilt with its four columns and colour),
// beside a bare report list filled alike. The program runs in a network namespace of its own
// (nothing it binds or sends reaches a real network), in safe mode, on the bench's display.
#include <sched.h>
#include <sys/stat.h>

#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/Figures.h"
#include "fleetscope/FleetkitApp.h"
#include "fleetscope/MainDialog.h"
#include "fleetscope/MainFrame.h"
#include "fleetscope/NodeSelection.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int NODES = 256;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void FillDevices(nodemanager::NodeNetworkManager& manager)
{
    // The old records go first, so a second fill replaces the nodes instead of adding 256 more.
    manager.devices.clear();
    for (int i = 0; i < NODES; ++i) {
        auto record = std::make_unique<nodemanager::NodeDeviceRecord>();
        record->familyName = "Zedu RUV Arurovuz";
        record->name = "Node " + std::to_string(i);
        // The last number runs from 2 to 251 and then starts over, so nodes 250 to 255 share the
        // addresses of nodes 0 to 5. The MAC's last byte takes 0 to 255 and is what differs in
        // every record.
        record->peerAddress.text = "10.209.0." + std::to_string(i % 250 + 2);
        record->mac = {0x00, 0x50, 0xC2, 0x00, 0x00, static_cast<uint8_t>(i)};
        // Every seventh node, from 0 to 252, gets protocol 4. That makes 37 rows red and 219 blue
        // in the bare list.
        record->protocol = i % 7 == 0 ? 4 : 0;
        manager.devices.push_back(std::move(record));
    }
}

// The same rows in a plain report list: four columns, item data, a colour.
void FillBare(wxListCtrl& list, const nodemanager::NodeNetworkManager& manager)
{
    // ClearAll removes the columns along with the rows, so the four columns have to be inserted
    // again on each fill.
    list.ClearAll();
    list.InsertColumn(0, "Device Type", wxLIST_FORMAT_LEFT, 125);
    list.InsertColumn(1, "IP Address", wxLIST_FORMAT_CENTRE, 125);
    list.InsertColumn(2, "Device Name", wxLIST_FORMAT_CENTRE, 150);
    list.InsertColumn(3, "Mac Address", wxLIST_FORMAT_CENTRE, 125);
    for (std::size_t i = 0; i < manager.devices.size(); ++i) {
        const auto& r = *manager.devices[i];
        // InsertItem returns the index the row really took, and the calls that follow use that
        // index.
        const long row = list.InsertItem(static_cast<long>(i), wxString::FromUTF8(r.familyName));
        list.SetItemData(row, static_cast<long>(i));
        list.SetItemTextColour(row, r.protocol == 4 ? *wxRED : *wxBLUE);
        list.SetItem(row, 1, wxString::FromUTF8(r.peerAddress.text));
        list.SetItem(row, 2, wxString::FromUTF8(r.name));
        list.SetItem(row, 3, fleetscope::MacColumnText(r.mac));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_fleetscope_refresh_256: no display (run under Xvfb)\n");
        return 0;
    }
    // This has to come before the toolkit and the frame are created: a socket stays in the
    // namespace it was made in, and unshare moves only the calling thread and the threads it
    // starts later.
    if (::unshare(CLONE_NEWNET) != 0) {
        std::printf("# bench_fleetscope_refresh_256: no network namespace of its own (needs root)\n");
        return 0;
    }
    char folder[] = "/tmp/bv-fleetscope-bench-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    ::setenv("BREVANTOR_RUNTIME_DIR", folder, 1);
    ::unsetenv("BREVANTOR_TEST_MODE");
    const int runs = bench::IntOption(argc, argv, "--runs", 30, 3);
    ui::UiApp::PrepareEnvironment();
    // The app object is set before wxEntryStart so that the toolkit takes this one. OnInit is
    // called by hand since wxEntryStart does not call it, and no main loop is run here; the Yield
    // calls below handle the pending events.
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    auto* frame = new fleetscope::MainFrame({"-single"});
    if (frame->Ended())
        return 1;
    frame->Show();
    auto* bareFrame = new wxFrame(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(545, 400));
    auto* bare = new wxListCtrl(bareFrame, wxID_ANY, wxDefaultPosition, wxSize(520, 200),
                                wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    bareFrame->Show();
    FillDevices(*frame->nodeManager);

    std::vector<double> refresh, baseline;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        frame->mainDialog->RefreshDeviceList(frame->nodeManager->devices);
        // Update has the pending repaint done now, inside the timed span, instead of at a later
        // event. The bare list gets the same call, so both figures include drawing.
        frame->mainDialog->deviceList->Update();
        refresh.push_back(Ms(Clock::now() - start));
        // Both lists are filled in the same pass, so a slow spell of the machine tends to fall on
        // both series.
        start = Clock::now();
        FillBare(*bare, *frame->nodeManager);
        bare->Update();
        baseline.push_back(Ms(Clock::now() - start));
        // Events left over by the two fills are handled here, outside both timed spans.
        wxTheApp->Yield();
    }
    const double figure = bench::Percentile(refresh, 0.5), base = bench::Percentile(baseline, 0.5);
    std::printf("BENCH fleetscope_refresh_256 %.2f ms ratio=%.2f target=1.5\n", figure, figure / base);
    frame->nodeManager->devices.clear();
    // Destroying a top-level window only queues its deletion, so the Yield below comes before the
    // toolkit is shut down.
    frame->Destroy();
    bareFrame->Destroy();
    wxTheApp->Yield();
    wxEntryCleanup();
    std::filesystem::remove_all(folder);
    return 0;
}
