#pragma once
// DrivexS's part of the engine frame: at OPEN it reads the sACN settings,
// gives the installation its own CID the first time, binds its socket on port 5568 and builds
// the E1.31 packet; each frame the console hands over then leaves as one packet, to the unicast
// target or to the broadcast address, with the sequence number one on (also across OPENs).
#include <string>

#include "toolshared/InterfaceSettings.h"
#include "engines/netdriver/NetworkOutputEngine.h"
#include "engines/sacn/E131Packet.h"
#include "engines/sacn/SacnSettings.h"

namespace sacn {

class SacnEngine final : public netdriver::NetworkOutputEngine {
public:
    const char* ProgramName() const override { return "DrivexS"; }

private:
    bool PrepareOutput(const DmxDevDetectRecord& detect, netdriver::OutputPlan& plan, std::string& error) override;
    void BuildPacket() override;
    netdriver::PacketBytes FillPacket(const uint8_t* levels) override;
    void AfterSend() override;
    // Receivers keep a source's sequence for as long as its stream lasts, and a new engine process
    // (same installation CID) starts at 0 again: without the end of the stream a receiver would
    // drop the new process's packets while the old one's last sequence was ahead of them.
    int StreamEndPacketCount() const override { return E131_STREAM_END_PACKETS; }
    netdriver::PacketBytes FillStreamEndPacket() override;
    void ClearForInit() override;

    bool ReadSettings(std::string& error);
    // A settings file that holds no CID yet gets one, kept in the file; when it cannot be kept,
    // the built-in CID stands in for this run only.
    void TakeInstallationCid(const std::string& path);

    SacnInitRecord m_record{};        // as read at the last OPEN
    SacnOutputSettings m_settings{};  // as checked at the last OPEN that passed the checks
    E131Packet m_packet;              // guarded by the socket's guard
    // The sequence number of the next packet, guarded with the packet. It runs on across every
    // OPEN of this process: the CID stays the same, so a receiver that follows E1.31's sequence
    // rule would take a restart at 0 for late packets and drop the frames that follow.
    uint8_t m_nextSequence = 0;
};

}  // namespace sacn
