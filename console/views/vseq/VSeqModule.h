#pragma once
// The virtual sequences' module: it owns the recording's three console commands (5121 start,
// 5122 stop, 5123 the recorder closed) and the recorder window over the desktop frame. The
// record the tick writes into (the clock's recordingSequence) is set and cleared here only,
// between ticks (TransportAccess), so a recording that ends or is replaced is never written
// after: every end clears the target first, then reads or zeroes the record. The tick's
// recorderClock hook only publishes its count; the recorder shows it on the user-interface
// thread, one post at a time.
#include "console/views/ViewModule.h"
#include "console/views/vseq/VSeqDialogs.h"
#include "console/views/vseq/VSeqTable.h"

#include <functional>
#include <span>

namespace ui {
class ResourceSource;
}

// What the module asks of the main dialog: the end of a recording (5122).
struct VSeqRecordingCalls {
    std::function<void()> finishRecording;
};

class VSeqModule : public ViewModule {
public:
    VSeqModule(ConsoleContext& context, const ui::ResourceSource* const& pack);
    ~VSeqModule() override;

    const char* Name() const override { return "Recorder"; }
    void SetCalls(VSeqRecordingCalls calls) { m_calls = std::move(calls); }
    // The recorder over place.parent on the buffer (SetBuffer); an earlier one destroyed first.
    wxWindow* Make(const ViewPlace& place) override;
    CVSRecDialog* Recorder() const;

    std::span<const uint64_t> SubCodes() const override;
    void OnConsoleCommand(uint64_t subCode, int64_t lParam) override;
    void OnShowClosed() override;

    // The scratch record the next recording goes into (null: none).
    VirtualSeqRecord* Buffer() const { return m_buffer; }
    void SetBuffer(VirtualSeqRecord* buffer) { m_buffer = buffer; }

    // 5121: the buffer's frame index 0, then the tick's target set to the buffer.
    void StartRecording();
    // The tick's target cleared between ticks; the record it was (null when none ran). From
    // its return on no tick writes the record.
    VirtualSeqRecord* StopTarget();
    // The recorder window destroyed and the buffer forgotten.
    void CloseRecorder();
    // 5123: the target cleared, the recorder closed, the level editor told (64).
    void CancelRecording();
    // The recorderClock hook emptied (the quit); the target is cleared too.
    void Disconnect();

private:
    void ConnectClockHook();
    void NotifyLevelEditor() const;

    const ui::ResourceSource* const& m_pack;
    VSeqRecordingCalls m_calls;
    VirtualSeqRecord* m_buffer = nullptr;
};

// The tick's recorderClock hook: counts one tick for the open recorder and, when none is
// pending, posts it one WM_VSREC_CLOCK. context: the ConsoleContext.
void PublishVSeqRecorderClock(void* context);
