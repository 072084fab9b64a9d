/*
 * Takes a recording from its start through its running count to its end. Make puts the recorder
 * over the buffer, StartRecording hands that buffer to the clock as the tick's target, and
 * StopTarget takes it back; both hold the transport's guard, so neither falls inside a tick.
 * Meanwhile the tick reaches the window only through the atomics of RecorderClock. Commands arrive
 * at OnConsoleCommand, and the ways to close clear the target before they drop the window and the
 * buffer.
 */
#include "console/views/vseq/VSeqModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/PlaybackClock.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

using namespace facepack;

namespace {

constexpr uint64_t kRecordingCodes[] = {CONSOLE_CMD_VSEQ_REC_START, CONSOLE_CMD_VSEQ_REC_STOP,
                                        CONSOLE_CMD_VSEQ_REC_CANCEL};

}  // namespace

void PublishVSeqRecorderClock(void* context)
{
    ConsoleContext::RecorderClockFeed& feed = static_cast<ConsoleContext*>(context)->RecorderClock;
    const ui::WindowHandle window = feed.window.load(std::memory_order_acquire);
    if (window == ui::kNoWindow)
        return;
    // The count is raised before the flag is tested, so a post never precedes its count. Three
    // ticks before the window answers add 3 but post once.
    feed.ticks.fetch_add(1, std::memory_order_release);
    if (feed.postPending.exchange(1, std::memory_order_acq_rel) == 0)
        ui::PostUiMessage(window, WM_VSREC_CLOCK);
}

// The pack pointer is held by reference: Make sees a pack exchanged later, and the caller's
// pointer must outlive the module.
VSeqModule::VSeqModule(ConsoleContext& context, const ui::ResourceSource* const& pack)
    : ViewModule(context), m_pack(pack)
{
}

VSeqModule::~VSeqModule()
{
    DestroyWindow();
}

std::span<const uint64_t> VSeqModule::SubCodes() const
{
    return kRecordingCodes;
}

CVSRecDialog* VSeqModule::Recorder() const
{
    return dynamic_cast<CVSRecDialog*>(Window());
}

wxWindow* VSeqModule::Make(const ViewPlace& place)
{
    DestroyWindow();
    if (m_pack == nullptr || m_buffer == nullptr)
        return nullptr;
    auto* recorder = new CVSRecDialog(Context(), m_buffer);
    // SetWindow comes only after success, so a failed recorder is never returned by Window.
    if (!recorder->CreateFromTemplate(place.parent, *m_pack, IDD_VSEQ_RECORDER)) {
        recorder->Destroy();
        return nullptr;
    }
    SetWindow(recorder);
    recorder->Show();
    return recorder;
}

void VSeqModule::OnConsoleCommand(uint64_t subCode, int64_t)
{
    switch (subCode) {
    case CONSOLE_CMD_VSEQ_REC_START:
        StartRecording();
        break;
    case CONSOLE_CMD_VSEQ_REC_STOP:
        // When the call is set, the main dialog carries out the whole end, including clearing the
        // target.
        if (m_calls.finishRecording)
            m_calls.finishRecording();
        else
            StopTarget();
        break;
    case CONSOLE_CMD_VSEQ_REC_CANCEL:
        CancelRecording();
        break;
    default:
        break;
    }
}

void VSeqModule::ConnectClockHook()
{
    PlaybackClock* clock = Context().clock;
    if (clock == nullptr)
        return;
    // The clock's hooks share one context pointer, so another owner's is left alone.
    if (clock->hooks.context != nullptr && clock->hooks.context != &Context())
        return;
    clock->hooks.context = &Context();
    clock->hooks.recorderClock = &PublishVSeqRecorderClock;
}

void VSeqModule::StartRecording()
{
    PlaybackClock* clock = Context().clock;
    if (clock == nullptr || m_buffer == nullptr || Recorder() == nullptr)
        return;
    TransportAccess access(clock->Transport().Guard());
    ConnectClockHook();
    // Reset before the store, so the first tick that sees the target writes from frame 0.
    m_buffer->frameIndex = 0;
    clock->recordingSequence.store(m_buffer, std::memory_order_release);
}

VirtualSeqRecord* VSeqModule::StopTarget()
{
    PlaybackClock* clock = Context().clock;
    if (clock == nullptr)
        return nullptr;
    TransportAccess access(clock->Transport().Guard());
    return clock->recordingSequence.exchange(nullptr, std::memory_order_acq_rel);
}

void VSeqModule::CloseRecorder()
{
    // The tick posts to no window from here on, whenever the toolkit destroys this one.
    Context().RecorderClock.window.store(ui::kNoWindow);
    DestroyWindow();
    m_buffer = nullptr;
}

void VSeqModule::CancelRecording()
{
    StopTarget();
    CloseRecorder();
    NotifyLevelEditor();
}

void VSeqModule::OnShowClosed()
{
    // The scratch record goes with the show.
    StopTarget();
    CloseRecorder();
}

void VSeqModule::Disconnect()
{
    PlaybackClock* clock = Context().clock;
    if (clock == nullptr)
        return;
    TransportAccess access(clock->Transport().Guard());
    clock->recordingSequence.store(nullptr, std::memory_order_release);
    // Only this module's own hook is removed; one set by others stays.
    if (clock->hooks.recorderClock == &PublishVSeqRecorderClock)
        clock->hooks.recorderClock = nullptr;
}

void VSeqModule::NotifyLevelEditor() const
{
    if (ui::TemplatePage* mainDialog = Context().TheMainDialog)
        ui::PostUiMessage(ui::HandleOf(mainDialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}
