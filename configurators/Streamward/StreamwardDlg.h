#pragma once
// Streamward's main dialog: the user chooses the adapter, the sACN mode (unicast to one target or
// the adapter's directed broadcast) and the universe, checks them with a slow ramp on all 512
// channels, enables sACN and saves sACNInit.bin, which the detection and the sACN engine read.
#include "configurators/Streamward/StreamwardConfig.h"
#include "engines/sacn/E131Packet.h"
#include "toolshared/dialogs/ConfiguratorDialog.h"
#include "ui/OwnerDraw.h"

#include <string>
#include <vector>

namespace tooldialogs {
class CIPAddr4Ctrl;
}

namespace streamward {

using tooldialogs::Status;

inline constexpr int RAMP_PERIOD_MS = 100;

class CStreamwardDlg : public tooldialogs::CConfiguratorDialog {
public:
    CStreamwardDlg();
    ~CStreamwardDlg() override;
    bool Create(wxWindow* parent);

    // What the dialog holds, for the tests.
    const SacnInitRecord& Record() const { return m_record; }
    const std::vector<SacnAdapter>& Adapters() const { return m_adapters; }
    const std::string& RecordPath() const { return m_path; }
    std::string MessageText() const;
    Status CurrentStatus() const { return m_status; }
    int EnablePicture() const { return m_enablePicture; }
    bool Checking() const { return m_timer.IsRunning(); }
    bool CheckFailed() const { return m_checkFailed; }
    int ChecksEnded() const { return m_checksEnded; }
    int SavesEnded() const { return m_savesEnded; }
    // Packets the last check sent.
    int PacketsSent() const { return m_packetsSent; }
    tooldialogs::CIPAddr4Ctrl* TargetEntry() const { return m_target; }
    std::vector<std::string> StatusLines() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    // Enter, Escape and the close box end the dialog at once, also during a check.
    void OnOK() override;
    void OnCancel() override;
    // Once the window is first painted (mapped), test mode writes the places of the controls a
    // window test points at.
    void PaintClient(wxDC& dc) override;

private:
    void WritePlaces();
    bool LoadPictures();
    bool CreateTargetEntry();
    void FillAdapterList();
    void FillModeList();
    void OnModeChange();
    void OnEnableClicked();
    void OnRetry();
    SacnDialogValues DialogValues() const;
    bool Validate(bool needAddress);
    void OnCheckSacn();
    bool OpenTestSocket();
    void CloseTestSocket();
    void OnTimer();
    void EndRamp();
    void CheckFailure();
    void OnSaveConfig();
    void EnableButtons(bool enable);
    void ShowMessage(const std::string& text, Status status);
    void AddStatusLine(const std::string& line);
    void ShowBox(const std::string& text);
    void StopAndClose();

    SacnInitRecord m_record{};
    std::string m_path;
    std::vector<SacnAdapter> m_adapters;
    std::vector<netsvc::NeighbourEntry> m_neighbours;
    tooldialogs::CIPAddr4Ctrl* m_target = nullptr;
    ui::CallbackTimer m_timer;
    int m_socket = -1;
    uint32_t m_destination = 0;
    sacn::E131Packet m_packet;
    uint8_t m_levels[sacn::DMX_SLOT_COUNT] = {};
    SacnRamp m_ramp;
    bool m_firstSendReported = false;
    bool m_checkFailed = false;
    int m_checksEnded = 0;
    int m_savesEnded = 0;
    int m_packetsSent = 0;
    bool m_placesWritten = false;
    int m_enablePicture = 0;
    Status m_status = Status::Info;
};

}  // namespace streamward
