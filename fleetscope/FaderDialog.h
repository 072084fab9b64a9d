#pragma once
// The Art-Net test sender: ten faders paging through the 512 channels or one of five generated
// patterns, sent as ArtDmx to an address by a thread of its own whenever 40 ms have passed, as
// long as output is enabled. The window publishes what the thread reads (mode, Subnet, Uni,
// address, levels, level slider) as one snapshot under a lock at each change; the thread posts the
// rising level back and never waits for the window.
#include <wx/dialog.h>
#include <wx/thread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fleetscope/ArtnetChase.h"
#include "ui/WindowHandle.h"

class wxChoice;
class wxRadioBox;
class wxScrollBar;
class wxScrollEvent;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace nodemanager {
class NodeNetworkManager;
}

namespace fleetscope {

class FaderDialog;

inline constexpr int ID_FADER_DIALOG = 10016;
inline constexpr const char* FADER_DIALOG_TITLE = "Artnet: Send DMX 512 ";
inline constexpr int FADER_COUNT = 10;

// The pause handshake's two flags: pauseRequested written by the window, pauseAcknowledged by the
// thread.
struct ThreadPause {
    std::atomic<bool> pauseRequested{false};
    std::atomic<bool> pauseAcknowledged{false};
};

class ArtnetSendThread : public wxThread, public ThreadPause {
public:
    explicit ArtnetSendThread(FaderDialog& dialog);
    std::atomic<bool> stopRequested{false};

protected:
    ExitCode Entry() override;

private:
    FaderDialog& m_dialog;
};

class FaderDialog : public wxDialog {
public:
    // targetText: the address offered in the four fields ("" for 255.255.255.255).
    FaderDialog(wxWindow* parent, nodemanager::NodeNetworkManager& manager, const std::string& targetText,
                int faderCount, wxWindowID id, const wxString& title, const wxPoint& position, const wxSize& size,
                long style);
    ~FaderDialog() override;

    // Computes and sends one frame when one is due; the sending thread's only call.
    void SendFrame();

    std::atomic<bool> sending{false};
    const uint16_t faderCount;
    uint16_t firstChannel = 1;
    DmxLevels levels{};
    uint8_t universeByte = 0;
    std::string defaultTargetText;

    // Every test sender still open (the frame closes them with itself).
    static std::vector<FaderDialog*> OpenDialogs();
    // A new test sender, shown: its own window (no parent), modeless, resizable.
    static FaderDialog* Open(nodemanager::NodeNetworkManager& manager, const std::string& targetText);

private:
    void BuildControls();
    void Publish();
    void WritePlaceLines();
    void SetStatus(const char* text, const wxColour& colour);
    void EnableFaders(bool enable);
    void PauseSender();
    void ShowRisingLevel(int level);
    void ShowPage();

    void OnFader(int fader);
    void OnScroll(wxScrollEvent& event);
    void OnScrollLine(wxScrollEvent& event);
    void OnUniverse(wxCommandEvent& event);
    void OnMode(wxCommandEvent& event);
    void OnControl(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    nodemanager::NodeNetworkManager& m_manager;
    std::vector<wxSlider*> m_faders;
    std::vector<wxStaticText*> m_channelLabels;
    std::vector<wxStaticText*> m_levelLabels;
    wxScrollBar* m_scroll = nullptr;
    std::array<wxTextCtrl*, 4> m_address{};
    wxChoice* m_subnet = nullptr;
    wxChoice* m_uni = nullptr;
    wxRadioBox* m_control = nullptr;
    wxStaticText* m_status = nullptr;
    wxChoice* m_mode = nullptr;
    wxSlider* m_level = nullptr;
    int m_number = 0;  // names its test-mode lines: "fader<number>:"

    // The snapshot the thread reads.
    std::mutex m_controlsLock;
    ChaseControls m_controls;

    // The thread's own: the generator, the clock and the last frame's time.
    ChaseGenerator m_chase;
    std::chrono::steady_clock::time_point m_start;
    long long m_lastSendMs = 0;
    std::string m_targetText;
    ui::WindowHandle m_handle = ui::kNoWindow;

    std::unique_ptr<ArtnetSendThread> m_sender;
};

}  // namespace fleetscope
