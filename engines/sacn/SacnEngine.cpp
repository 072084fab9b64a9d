/*
 * Turns the settings file into a socket plan and a packet, through hooks that the base class
 * calls. PrepareOutput fills m_record and m_settings, and BuildPacket relies on m_settings from
 * that step, so it must come later. FillPacket puts new levels into the one m_packet; AfterSend
 * then moves its sequence on and copies it to m_nextSequence, which a rebuilt packet takes up
 * again.
 */
#include "engines/sacn/SacnEngine.h"

#include <cstring>

namespace sacn {

bool SacnEngine::PrepareOutput(const DmxDevDetectRecord&, netdriver::OutputPlan& plan, std::string& error)
{
    if (!ReadSettings(error))
        return false;
    plan.socket = {m_settings.local, m_settings.mode == SACN_MODE_BROADCAST};
    plan.destination = m_settings.destination;
    plan.description = "universe " + std::to_string(m_settings.universe) + " from " +
                       netdriver::EndpointText(m_settings.local) + " to " +
                       netdriver::EndpointText(m_settings.destination) +
                       (m_settings.cidFromSettings ? "" : " (built-in CID)");
    return true;
}

bool SacnEngine::ReadSettings(std::string& error)
{
    // Emptied before the first step that can fail, so that no failure leaves the last OPEN's
    // record here; m_settings keeps its old values when the checks refuse.
    m_record = SacnInitRecord{};
    const std::optional<std::string> folder = ResolveSettingsFolder(error);
    if (!folder)
        return false;
    const std::string path = *folder + "/" + SACN_INIT_FILE_NAME;
    if (!ReadSacnInitFile(path, m_record, error) || !CheckSacnSettings(m_record, m_settings, error))
        return false;
    if (!m_settings.cidFromSettings)
        TakeInstallationCid(path);
    return true;
}

void SacnEngine::TakeInstallationCid(const std::string& path)
{
    // Local, because a CID that cannot be kept must not fail the OPEN: m_settings.cid already
    // holds the built-in one from CheckSacnSettings.
    std::string error;
    SourceCid cid{};
    if (!StoreNewInstallationCid(path, m_record, cid, error)) {
        Log("no CID of its own for this installation (" + error + "): the built-in CID stands in for this run");
        return;
    }
    std::memcpy(m_record.sourceCid, cid.data(), cid.size());
    m_settings.cid = cid;
    m_settings.cidFromSettings = true;
    Log("this installation's own CID is drawn and kept in " + path);
}

void SacnEngine::BuildPacket()
{
    m_packet.Build(m_settings.universe, m_settings.cid);
    m_packet.SetSequence(m_nextSequence);
}

void SacnEngine::AfterSend()
{
    m_packet.AdvanceSequence();
    m_nextSequence = m_packet.Sequence();
}

netdriver::PacketBytes SacnEngine::FillPacket(const uint8_t* levels)
{
    m_packet.SetLevels(levels);
    return {m_packet.Bytes(), m_packet.Size()};
}

netdriver::PacketBytes SacnEngine::FillStreamEndPacket()
{
    m_packet.MarkStreamTerminated();
    return {m_packet.Bytes(), m_packet.Size()};
}

void SacnEngine::ClearForInit()
{
    m_record = SacnInitRecord{};
    m_packet.Clear();
}

}  // namespace sacn
