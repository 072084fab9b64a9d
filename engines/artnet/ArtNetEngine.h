#pragma once
// DrivexE's part of the engine frame: at OPEN it checks that Art-Net is configured, takes the
// node, its port address and the local address from the detection record, binds its socket on
// port 6454 and builds the ArtDmx packet; each frame the console hands over then leaves as one
// packet to the node.
#include <string>

#include "engines/artnet/ArtDmxPacket.h"
#include "engines/artnet/ArtNetSettings.h"
#include "toolshared/InterfaceSettings.h"
#include "engines/netdriver/NetworkOutputEngine.h"

namespace artnet {

class ArtNetEngine final : public netdriver::NetworkOutputEngine {
public:
    const char* ProgramName() const override { return "DrivexE"; }

private:
    bool PrepareOutput(const DmxDevDetectRecord& detect, netdriver::OutputPlan& plan, std::string& error) override;
    void BuildPacket() override { m_packet.Build(m_target.portAddress); }
    netdriver::PacketBytes FillPacket(const uint8_t* levels) override;
    void ClearForInit() override;

    // Reads ArtNetInit.bin and checks the detection record's node, port and local address.
    bool ReadArtNetInit(const DmxDevDetectRecord& detect, std::string& error);

    ArtNetInitRecord m_record{};
    ArtNetTarget m_target{};  // as checked at the last OPEN that passed the checks
    ArtDmxPacket m_packet;    // guarded by the socket's guard
};

}  // namespace artnet
