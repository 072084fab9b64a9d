/*
 * Turns the settings file and the detection record into an output plan, then supplies the packet
 * for each frame. PrepareOutput must succeed first, because it fills m_target, from which
 * BuildPacket writes the header that FillPacket leaves alone.
 */
#include "engines/artnet/ArtNetEngine.h"

#include <cstdio>

namespace artnet {

bool ArtNetEngine::PrepareOutput(const DmxDevDetectRecord& detect, netdriver::OutputPlan& plan, std::string& error)
{
    if (!ReadArtNetInit(detect, error))
        return false;
    char portText[8];
    std::snprintf(portText, sizeof portText, "0x%04X", m_target.portAddress);
    plan.socket = {m_target.local, false};
    plan.destination = m_target.node;
    plan.description = std::string("port address ") + portText + " from " + netdriver::EndpointText(m_target.local) +
                       " to " + netdriver::EndpointText(m_target.node);
    return true;
}

bool ArtNetEngine::ReadArtNetInit(const DmxDevDetectRecord& detect, std::string& error)
{
    m_record = ArtNetInitRecord{};
    const std::optional<std::string> folder = ResolveSettingsFolder(error);
    if (!folder)
        return false;
    if (!ReadArtNetInitFile(*folder + "/" + ARTNET_INIT_FILE_NAME, m_record, error))
        return false;
    if (!CheckArtNetConfigured(m_record, error))
        return false;
    // m_target changes only when the checks pass, so a refused OPEN keeps the earlier target.
    return CheckArtNetTarget(detect.artNetNodeAddress, detect.artNetPortAddress, detect.localAddress, m_target, error);
}

netdriver::PacketBytes ArtNetEngine::FillPacket(const uint8_t* levels)
{
    m_packet.SetLevels(levels);
    // The result points into m_packet, so the next FillPacket changes the bytes behind it.
    return {m_packet.Bytes(), m_packet.Size()};
}

void ArtNetEngine::ClearForInit()
{
    m_record = ArtNetInitRecord{};
    // This wipes the header too; BuildPacket has to run again before FillPacket gives a valid
    // packet.
    m_packet.Clear();
}

}  // namespace artnet
