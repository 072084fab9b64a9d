#pragma once
// The two windows of a virtual-sequence recording: the setup, which names a new sequence, picks
// one to record again or to edit, and deletes sequences; and the recorder, a small window over
// the desktop frame with the sequence's name, its clock and the Start/Stop button. The recorder
// never touches the record the tick writes: it asks the main dialog (5121, 5122, 5123), and its
// clock shows the count the tick publishes (ConsoleContext::RecorderClock).
#include "console/screen/DialogLook.h"
#include "console/screen/VSeqFrames.h"
#include "console/views/vseq/VSeqTable.h"
#include "ui/WindowHandle.h"

#include <cstdint>

class ConsoleContext;
class CXPOPUPEditTextCtrl;
struct ShowObject;
struct VirtualSeqRecord;

// The setup's results beside IDCANCEL.
inline constexpr int VSEQ_SETUP_NEW = 1801;
inline constexpr int VSEQ_SETUP_RECORD_AGAIN = 1802;
inline constexpr int VSEQ_SETUP_EDIT = 1803;
// The longest sequence name.
inline constexpr int VSEQ_NAME_CHARS = 24;

class CVSeqSetupDialog : public CConsoleDialog {
public:
    explicit CVSeqSetupDialog(ConsoleContext& context);
    ~CVSeqSetupDialog() override;

    // Results for the opener (names Windows-1252).
    char name[256] = {};
    int32_t type = 0;
    int32_t listIndex = -1;

    // The list's selection handler (also run after every refill).
    void OnSelectionChanged();
    void OnNew();
    void OnModifyOrEdit(int result);
    void OnDelete();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    ShowObject* Show() const;
    CXPOPUPEditTextCtrl* NameField() const;
    void FillList();
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void OnDestroy();

    ConsoleContext& m_context;
    bool m_open = false;
};

// A private message: the tick has published a new clock count.
inline constexpr ui::MessageId WM_VSREC_CLOCK = 0x8577;

class CVSRecDialog : public CConsoleDialog {
public:
    // buffer: the scratch record the recording will go into (its name is shown).
    CVSRecDialog(ConsoleContext& context, VirtualSeqRecord* buffer);
    ~CVSRecDialog() override;

    VirtualSeqRecord* Buffer() const { return m_buffer; }
    void ForgetBuffer() { m_buffer = nullptr; }
    int32_t Recording() const { return m_recording; }
    int32_t Counter() const { return m_counter; }
    // The Start/Stop button: recording inverted, 5121 or 5122 posted, the button's icon changed.
    void OnStopRecording();
    // The clock from the count the tick published.
    void TickRecordClock();
    const char* ClockText() const { return m_clockText; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnCancel() override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    void ShowButtonState();
    void PostToMainDialog(uint64_t subCode) const;
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void OnDestroy();

    ConsoleContext& m_context;
    VirtualSeqRecord* m_buffer;
    int32_t m_recording = 0;
    int32_t m_counter = -1;
    char m_clockText[VSEQ_TIME_TEXT_SIZE] = {};
    bool m_open = false;
};
