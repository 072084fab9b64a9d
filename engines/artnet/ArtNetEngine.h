#pragma once
// DrivexE's part of the engine frame: at OPEN it checks that Art-Net is configured, takes the
// node, its port address and the local address from the detection record, binds its socket on
// port 6454 and builds the ArtDmx packet; each frame the console hands over then leaves as one
// packet to the node.
#include <optional>
#include <string>

#include "engines/artnet/ArtDmxPacket.h"
#include "engines/artnet/ArtNetSettings.h"
#include "engines/common/EngineFrame.h"
#include "engines/common/NetworkInitRecords.h"
#include "engines/netdriver/UdpOutputSocket.h"

namespace artnet {

class ArtNetEngine final : public EngineFamily {
public:
    const char* ProgramName() const override { return "DrivexE"; }
    std::string DeviceName(const DmxDevDetectRecord& detect) const override;
    std::string DriverFile() const override;

    void ResetForInit(EngineFrame& frame) override;
    std::optional<int32_t> HandleCommand(EngineFrame& frame, int32_t command) override;
    void SendLevels(EngineFrame& frame, const uint8_t* levels) override;
    void Shutdown(EngineFrame& frame) override;

    // ENGINE_CMD_OPEN: 1 when the output is ready.
    int32_t OpenArtNetOutput(EngineFrame& frame);
    // ENGINE_CMD_CLOSE.
    int32_t CloseArtNetOutput(EngineFrame& frame);
    // ENGINE_CMD_SELF_TEST: a bind test on a fresh socket; the output socket is gone afterwards.
    int32_t TestArtNetSocket(EngineFrame& frame);

private:
    // Reads ArtNetInit.bin and checks the detection record's node, port and local address.
    bool ReadArtNetInit(const DmxDevDetectRecord& detect, std::string& error);

    ArtNetInitRecord m_record{};
    ArtNetTarget m_target{};       // valid when m_targetChecked
    bool m_targetChecked = false;
    netdriver::UdpOutputSocket m_socket;
    // Guarded by m_socket.Guard(): what the output thread sends, and whether OPEN has built it.
    ArtDmxPacket m_packet;
    sockaddr_in m_destination{};
    bool m_packetReady = false;
};

}  // namespace artnet
