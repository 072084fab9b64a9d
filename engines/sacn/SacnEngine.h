#pragma once
// DrivexS's part of the engine frame: at OPEN it reads the sACN settings, binds its socket on
// port 5568 and builds the E1.31 packet; each frame the console hands over then leaves as one
// packet, to the unicast target or to the broadcast address.
#include <optional>
#include <string>

#include "engines/common/EngineFrame.h"
#include "engines/common/NetworkInitRecords.h"
#include "engines/netdriver/UdpOutputSocket.h"
#include "engines/sacn/E131Packet.h"
#include "engines/sacn/SacnSettings.h"

namespace sacn {

class SacnEngine final : public EngineFamily {
public:
    const char* ProgramName() const override { return "DrivexS"; }
    std::string DeviceName(const DmxDevDetectRecord& detect) const override;
    std::string DriverFile() const override;

    void ResetForInit(EngineFrame& frame) override;
    std::optional<int32_t> HandleCommand(EngineFrame& frame, int32_t command) override;
    void SendLevels(EngineFrame& frame, const uint8_t* levels) override;
    void Shutdown(EngineFrame& frame) override;

    // ENGINE_CMD_OPEN: 1 when the output is ready.
    int32_t ConfigureSacnOutput(EngineFrame& frame);
    // ENGINE_CMD_CLOSE.
    int32_t CloseSacnOutput(EngineFrame& frame);
    // ENGINE_CMD_SELF_TEST: a bind test on a fresh socket; the output socket is gone afterwards.
    int32_t TestSacnSocket(EngineFrame& frame);

private:
    bool ReadSettings(std::string& error);

    SacnInitRecord m_record{};          // as read at the last OPEN
    SacnOutputSettings m_settings{};    // valid when m_settingsChecked
    bool m_settingsChecked = false;
    netdriver::UdpOutputSocket m_socket;
    // Guarded by m_socket.Guard(): what the output thread sends, and whether OPEN has built it.
    E131Packet m_packet;
    sockaddr_in m_destination{};
    bool m_packetReady = false;
};

}  // namespace sacn
