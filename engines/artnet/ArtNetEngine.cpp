#include "engines/artnet/ArtNetEngine.h"

#include <cstdio>
#include <cstring>

#include "engines/common/EngineInfoText.h"
#include "platform/TextCodec.h"

namespace artnet {
namespace {

void Log(const std::string& line) { std::fprintf(stderr, "DrivexE: %s\n", line.c_str()); }

netdriver::UdpSocketOptions SocketOptions(const ArtNetTarget& target) { return {target.local, false}; }

}  // namespace

std::string ArtNetEngine::DeviceName(const DmxDevDetectRecord& detect) const {
    return platform::FieldText(detect.networkDeviceText, sizeof detect.networkDeviceText);
}

std::string ArtNetEngine::DriverFile() const { return EngineLibraryFolder() + "/libUdpshim.so"; }

void ArtNetEngine::ResetForInit(EngineFrame&) {
    m_record = ArtNetInitRecord{};
    m_targetChecked = false;
    std::lock_guard lock(m_socket.Guard());
    m_packet.Clear();
    // A cleared packet is no ArtDmx: nothing leaves until the next OPEN builds one.
    m_packetReady = false;
}

std::optional<int32_t> ArtNetEngine::HandleCommand(EngineFrame& frame, int32_t command) {
    switch (command) {
        case ENGINE_CMD_OPEN: return OpenArtNetOutput(frame);
        case ENGINE_CMD_START:
        case ENGINE_CMD_PROBE: return 1;
        case ENGINE_CMD_SET_RATE:
        case ENGINE_CMD_SET_BREAK:
        case ENGINE_CMD_SET_MAB: return StoreTimingParameter(frame, command);
        case ENGINE_CMD_CLOSE: return CloseArtNetOutput(frame);
        case ENGINE_CMD_SELF_TEST: return TestArtNetSocket(frame);
        default: return std::nullopt;
    }
}

bool ArtNetEngine::ReadArtNetInit(const DmxDevDetectRecord& detect, std::string& error) {
    m_record = ArtNetInitRecord{};
    m_targetChecked = false;
    const std::optional<std::string> folder = ResolveSettingsFolder(error);
    if (!folder) return false;
    if (!ReadArtNetInitFile(*folder + "/" + ARTNET_INIT_FILE_NAME, m_record, error)) return false;
    if (!CheckArtNetConfigured(m_record, error)) return false;
    m_targetChecked = CheckArtNetTarget(detect.artNetNodeAddress, detect.artNetPortAddress, detect.localAddress,
                                        m_target, error);
    return m_targetChecked;
}

int32_t ArtNetEngine::OpenArtNetOutput(EngineFrame& frame) {
    frame.StoredInit() = frame.Block().dmxInit;
    frame.StoredDetect() = frame.Block().dmxDetect;
    std::string error;
    if (!ReadArtNetInit(frame.StoredDetect(), error) || !m_socket.Open(SocketOptions(m_target), error)) {
        Log("open failed: " + error);
        frame.SetStatus(ENGINE_STATUS_OPEN_FAILED);
        return 0;
    }
    {
        std::lock_guard lock(m_socket.Guard());
        m_packet.Build(m_target.portAddress);
        m_destination = m_target.node;
        m_packetReady = true;
    }
    char portText[8];
    std::snprintf(portText, sizeof portText, "0x%04X", m_target.portAddress);
    Log(std::string("port address ") + portText + " from " + netdriver::EndpointText(m_target.local) + " to " +
        netdriver::EndpointText(m_target.node));
    frame.SetStatus(ENGINE_STATUS_OK);
    return 1;
}

void ArtNetEngine::SendLevels(EngineFrame& frame, const uint8_t* levels) {
    std::lock_guard lock(m_socket.Guard());
    if (!m_packetReady) return;  // no OPEN yet: there is no packet to send
    m_packet.SetLevels(levels);
    const bool sent = m_socket.SendWhileGuarded(m_packet.Bytes(), m_packet.Size(), m_destination);
    frame.SetSendingOk(sent);
    frame.SetStatus(sent ? ENGINE_STATUS_OK : ENGINE_STATUS_SEND_FAILED);
}

int32_t ArtNetEngine::CloseArtNetOutput(EngineFrame& frame) {
    const auto closed = m_socket.ShutdownAndClose();
    if (!closed.shutdownOk || !closed.closeOk) frame.SetStatus(ENGINE_STATUS_CLOSE_FAILED);
    return closed.shutdownOk && closed.closeOk ? 1 : 0;
}

int32_t ArtNetEngine::TestArtNetSocket(EngineFrame& frame) {
    m_socket.Discard();
    frame.WaitServingMessages(100);
    netdriver::UdpOutputSocket probe;
    std::string error;
    const bool bound = m_targetChecked && probe.Open(SocketOptions(m_target), error);
    if (!bound) {
        Log("self-test failed: " + (m_targetChecked ? error : std::string("no local address from an OPEN")));
        frame.SetStatus(ENGINE_STATUS_TEST_FAILED);
        return 0;
    }
    frame.WaitServingMessages(100);
    const auto closed = probe.ShutdownAndClose();
    if (!closed.shutdownOk || !closed.closeOk) {
        frame.SetStatus(ENGINE_STATUS_TEST_FAILED);
        return 0;
    }
    return 1;
}

void ArtNetEngine::Shutdown(EngineFrame&) { m_socket.Discard(); }

}  // namespace artnet
