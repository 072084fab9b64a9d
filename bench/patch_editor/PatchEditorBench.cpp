// The patch editor as the operator meets it over a running console whose frames go to DrivexV.
//   patch_editor_open: from a real pointer click on "Patch ..." (timed from its release reaching
//     the button) to the editor shown (both its grids asked to paint), beside `cp` of a file of
//     the same 80,060,416 bytes followed by its fsync, in the same AutoSave folder: the opening's
//     own part is the backup it writes and flushes there.
//   patch_to_frame_p99: from Enter reaching the editor to the first frame in the engine's block
//     that carries the Connect, dimmer 200 going in turn to channel 1 (at full) and back to its
//     own channel (at 0), so every Enter changes the frame; the ratio is against the tick period
//     measured in the same run. The Enters fall at random points of the tick.
// Runs on the display it is given (Xvfb).
//
//   bench_patch_editor [--opens N] [--enters N]     defaults 7 and 200
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <wx/eventfilter.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "bench/common/Figures.h"
#include "bench/common/FrameWatch.h"
#include "bench/common/MainDialogHost.h"
#include "console/patchedit/PatchDialog.h"
#include "console/patchedit/PatchGrids.h"
#include "console/setup/DevicePatchBackup.h"
#include "console/showfile/SetupFolders.h"
#include "platform/Timer.h"
#include "screenpack/FacepackIds.h"
#include "ui/OwnerDraw.h"
#include "ui/WindowHandle.h"

namespace {

using bench::FrameWatch;
using bench::PumpUntil;
namespace fs = std::filesystem;

constexpr int CONNECTED_DIMMER = 200;

// Cue 1 brings channel 1 to full in one tick: played once, it stays there.
void BuildFullChannelShow(HeadlessConsole& console)
{
    console.AddCue(1.0f, 1)->levels[0] = 255;
    console.Restart();
}

double MsBetween(uint64_t from, uint64_t to)
{
    return static_cast<double>(to - from) / 1e6;
}

// A real pointer click at the middle of a window.
void ClickAtCentre(wxWindow* window)
{
    wxUIActionSimulator pointer;
    const wxRect place = window->GetScreenRect();
    pointer.MouseMove(place.GetPosition() + wxPoint(place.width / 2, place.height / 2));
    ui::PumpEvents(50);
    pointer.MouseClick();
}

CPatchDialog* ShownEditor()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* editor = dynamic_cast<CPatchDialog*>(window); editor && editor->IsShownOnScreen())
            return editor;
    return nullptr;
}

// Sees, before any handler, the release on the patch button, Enter reaching the editor and the
// editor's grids asked to paint.
class EditorMoments : public wxEventFilter {
public:
    EditorMoments() { wxEvtHandler::AddFilter(this); }
    ~EditorMoments() override { wxEvtHandler::RemoveFilter(this); }
    void Arm(wxWindow* patchButton)
    {
        m_button = patchButton;
        released = enter = channelsPainted = dimmersPainted = 0;
    }
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        wxObject* source = event.GetEventObject();
        if (type == wxEVT_LEFT_UP && source == m_button && released == 0)
            released = platform::MonotonicNanos();
        if ((type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) && enter == 0 &&
            static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_RETURN)
            enter = platform::MonotonicNanos();
        if (type == wxEVT_PAINT)
            NotePaint(source);
        return Event_Skip;
    }
    uint64_t Shown() const { return std::max(channelsPainted, dimmersPainted); }
    bool BothPainted() const { return channelsPainted != 0 && dimmersPainted != 0; }

    uint64_t released = 0, enter = 0, channelsPainted = 0, dimmersPainted = 0;

private:
    void NotePaint(wxObject* source)
    {
        auto* window = dynamic_cast<wxWindow*>(source);
        auto* editor = window ? dynamic_cast<CPatchDialog*>(wxGetTopLevelParent(window)) : nullptr;
        if (editor == nullptr)
            return;
        if (window == static_cast<wxWindow*>(editor->ChannelGrid()) && channelsPainted == 0)
            channelsPainted = platform::MonotonicNanos();
        if (window == static_cast<wxWindow*>(editor->DimmerGrid()) && dimmersPainted == 0)
            dimmersPainted = platform::MonotonicNanos();
    }
    wxWindow* m_button = nullptr;
};

// `cp` of a file of the backup's size into the folder, then its fsync (coreutils' sync of the
// one file); the time of both, or a negative figure when either failed.
double PlainCopyWithSync(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    fs::remove(target, error);
    const std::string command =
        "cp '" + source.string() + "' '" + target.string() + "' && sync '" + target.string() + "'";
    const uint64_t t0 = platform::MonotonicNanos();
    const int status = std::system(command.c_str());
    const uint64_t t1 = platform::MonotonicNanos();
    return status == 0 ? MsBetween(t0, t1) : -1.0;
}

class PatchEditorBench {
public:
    PatchEditorBench(bench::MainDialogHost& host, FrameWatch& watch) : m_host(host), m_watch(watch) {}

    // Opens the editor by a click on its button; inside its modal loop runs inEditor, then the
    // editor is closed by Escape (again until it is gone). False when the editor never showed.
    bool OpenAndRun(const std::function<void(CPatchDialog&)>& inEditor, double& openMs)
    {
        wxWindow* button = m_host.Dialog()->FindWindow(facepack::IDC_MAIN_PATCH);
        if (button == nullptr)
            return false;
        m_moments.Arm(button);
        bool ran = false;
        ui::CallbackTimer inside;
        inside.SetCallback([&] {
            CPatchDialog* editor = ShownEditor();
            if (editor == nullptr || !m_moments.BothPainted())
                return;
            if (!ran) {
                ran = true;
                inside.Stop();
                openMs = MsBetween(m_moments.released, m_moments.Shown());
                Focus(*editor);
                inEditor(*editor);
                inside.StartEvery(200);
            }
            Focus(*editor);
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
        inside.StartEvery(1);
        ClickAtCentre(button);
        const bool closed = PumpUntil([&] { return ran && ShownEditor() == nullptr; }, 30000);
        inside.Stop();
        ui::PumpEvents(100);
        return ran && closed && m_moments.released != 0;
    }

    // Enters Connects at random points of the tick; the latencies, and how many missed the frame.
    std::vector<double> TimeConnects(CPatchDialog& editor, int enters, int& missed)
    {
        HeadlessConsole& console = m_host.Console();
        std::mt19937 random(20261219);
        std::uniform_int_distribution<int> phase(0, 100);
        std::vector<double> latencies;
        const uint64_t ticksStart = console.Clock().ticksRun.load();
        const uint64_t wallStart = platform::MonotonicNanos();
        for (int i = 0; i < enters; ++i) {
            // Dimmer 200 to channel 1 on even rounds, back to channel 200 on odd ones.
            const int channel = i % 2 == 0 ? 1 : CONNECTED_DIMMER;
            Type(editor, std::to_string(channel) + "C");
            Type(editor, std::to_string(CONNECTED_DIMMER) + "*");
            const uint64_t ticks = console.Clock().ticksRun.load();
            PumpUntil([&] { return console.Clock().ticksRun.load() >= ticks + 3; }, 5000);
            const uint64_t settle = platform::MonotonicNanos() + static_cast<uint64_t>(phase(random)) * 1'000'000;
            PumpUntil([&] { return platform::MonotonicNanos() >= settle; }, 1000);
            m_watch.Arm();
            if (!EnterConnect(editor))
                ++missed;
            else if (PumpUntil([&] { return m_watch.ChangedAt() != 0; }, 2000))
                latencies.push_back(MsBetween(m_moments.enter, m_watch.ChangedAt()));
            else
                ++missed;
        }
        tickMs = MsBetween(wallStart, platform::MonotonicNanos()) /
                 static_cast<double>(std::max<uint64_t>(1, console.Clock().ticksRun.load() - ticksStart));
        return latencies;
    }

    double tickMs = 0;

private:
    static void Focus(CPatchDialog& editor)
    {
        std::system(
            ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&editor)) + " 2>/dev/null").c_str());
        if (wxTextCtrl* field = editor.CommandField())
            field->SetFocus();
    }
    // The command field takes the text as typing does (its text event applies it).
    static void Type(CPatchDialog& editor, const std::string& text)
    {
        if (wxTextCtrl* field = editor.CommandField())
            field->SetValue(text);
    }
    // Enter until one reached the editor (a key may land before the field has the focus).
    bool EnterConnect(CPatchDialog& editor)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_moments.enter = 0;
            wxUIActionSimulator().Char(WXK_RETURN);
            if (PumpUntil([&] { return m_moments.enter != 0; }, 1000))
                return true;
            Focus(editor);
        }
        return false;
    }

    bench::MainDialogHost& m_host;
    FrameWatch& m_watch;
    EditorMoments m_moments;
};

bool PlayCueOne(bench::MainDialogHost& host, FrameWatch& watch)
{
    wxWindow* go = host.Dialog()->FindWindow(facepack::IDC_MAIN_GO);
    if (go == nullptr)
        return false;
    ClickAtCentre(go);
    // The editor is refused while the transfer runs: its end, not only its last frame.
    return PumpUntil(
        [&] { return watch.Level(0) == 255 && host.Console().Live().transportState.load() == TRANSPORT_IDLE; }, 10000);
}

int RunBench(bench::MainDialogHost& host, const bench::PrivateRuntime& runtime, int opens, int enters)
{
    FrameWatch watch;
    if (!watch.Open() || !PlayCueOne(host, watch)) {
        std::fprintf(stderr, "bench_patch_editor: channel 1 never reached the engine's block at full\n");
        return 1;
    }
    watch.Start();
    const fs::path autoSave = runtime.Folder("autosave");
    SetupFolderTrees& trees = ConsoleSetupFolders();
    std::snprintf(trees.SetupFoldersMain.autoSaveFolder, SETUP_PATH_SIZE, "%s", autoSave.c_str());
    trees.CurrentSetupFolders = &trees.SetupFoldersMain;
    const fs::path source = runtime.Folder("plain") / "devices.bin";
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(host.Console().Show().devices), DEVICE_PATCH_BACKUP_BYTES);

    PatchEditorBench bench(host, watch);
    std::vector<double> openings, copies, latencies;
    int missed = 0;
    for (int run = 0; run < opens; ++run) {
        double ms = 0;
        const bool last = run + 1 == opens;
        const auto inEditor = [&](CPatchDialog& editor) {
            if (last)
                latencies = bench.TimeConnects(editor, enters, missed);
        };
        if (!bench.OpenAndRun(inEditor, ms)) {
            std::fprintf(stderr, "bench_patch_editor: opening %d did not show the editor\n", run + 1);
            return 1;
        }
        openings.push_back(ms);
        copies.push_back(PlainCopyWithSync(source, autoSave / "plain.bin"));
    }
    if (*std::min_element(copies.begin(), copies.end()) < 0) {
        std::fprintf(stderr, "bench_patch_editor: cp or sync failed\n");
        return 1;
    }
    const double open = bench::Median(openings), copy = bench::Median(copies);
    std::printf("BENCH patch_editor_open %.1f ms ratio=%.2f target=1.3\n", open, open / copy);
    const double p99 = bench::Percentile(latencies, 0.99);
    std::printf("BENCH patch_to_frame_p99 %.1f ms ratio=%.3f target=1.1\n", p99, p99 / bench.tickMs);
    std::printf("# cp and sync of %zu bytes %.1f ms (median of %d); %zu of %d Enters changed the frame within "
                "2 s; tick period %.2f ms measured; p50 %.1f ms, worst %.1f ms; size class %d\n",
                DEVICE_PATCH_BACKUP_BYTES, copy, opens, latencies.size(), enters, bench.tickMs,
                bench::Percentile(latencies, 0.5), bench::Percentile(latencies, 1.0), host.SizeClassIndex());
    return missed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int opens = bench::IntOption(argc, argv, "--opens", 7, 1);
    const int enters = bench::IntOption(argc, argv, "--enters", 200, 1);
    bench::PrivateRuntime runtime("patcheditor");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        std::printf("# bench_patch_editor: no display (run under Xvfb)\n");
        return 0;
    }
    int status = 0;
    {
        bench::MainDialogHost host(runtime);
        const std::string failed = host.Open(&BuildFullChannelShow);
        if (!failed.empty()) {
            std::fprintf(stderr, "bench_patch_editor: %s\n", failed.c_str());
            status = 1;
        } else {
            status = RunBench(host, runtime, opens, enters);
        }
        ConsoleSetupFolders() = {};
    }
    bench::StopToolkit();
    return status;
}
