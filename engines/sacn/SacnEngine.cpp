#include "engines/sacn/SacnEngine.h"

#include <cstdio>
#include <cstring>

#include "engines/common/EngineInfoText.h"
#include "platform/TextCodec.h"

namespace sacn {
namespace {

void Log(const std::string& line) { std::fprintf(stderr, "DrivexS: %s\n", line.c_str()); }

bool IsOutputMode(int32_t mode) { return mode == SACN_MODE_UNICAST || mode == SACN_MODE_BROADCAST; }

netdriver::UdpSocketOptions SocketOptions(const SacnOutputSettings& settings) {
    return {settings.local, settings.mode == SACN_MODE_BROADCAST};
}

}  // namespace

std::string SacnEngine::DeviceName(const DmxDevDetectRecord& detect) const {
    return platform::FieldText(detect.networkDeviceText, sizeof detect.networkDeviceText);
}

std::string SacnEngine::DriverFile() const { return EngineLibraryFolder() + "/libUdpshim.so"; }

void SacnEngine::ResetForInit(EngineFrame&) {
    m_record = SacnInitRecord{};
    m_settingsChecked = false;
    std::lock_guard lock(m_socket.Guard());
    m_packet.Clear();
    // A cleared packet is no E1.31 packet: nothing leaves until the next OPEN builds one.
    m_packetReady = false;
}

std::optional<int32_t> SacnEngine::HandleCommand(EngineFrame& frame, int32_t command) {
    switch (command) {
        case ENGINE_CMD_OPEN: return ConfigureSacnOutput(frame);
        case ENGINE_CMD_START:
        case ENGINE_CMD_PROBE: return 1;
        case ENGINE_CMD_SET_RATE:
        case ENGINE_CMD_SET_BREAK:
        case ENGINE_CMD_SET_MAB: return StoreTimingParameter(frame, command);
        case ENGINE_CMD_CLOSE: return CloseSacnOutput(frame);
        case ENGINE_CMD_SELF_TEST: return TestSacnSocket(frame);
        default: return std::nullopt;
    }
}

bool SacnEngine::ReadSettings(std::string& error) {
    m_record = SacnInitRecord{};
    m_settingsChecked = false;
    const std::optional<std::string> folder = ResolveSettingsFolder(error);
    if (!folder) return false;
    if (!ReadSacnInitFile(*folder + "/" + SACN_INIT_FILE_NAME, m_record, error)) return false;
    m_settingsChecked = CheckSacnSettings(m_record, m_settings, error);
    return m_settingsChecked;
}

int32_t SacnEngine::ConfigureSacnOutput(EngineFrame& frame) {
    frame.StoredInit() = frame.Block().dmxInit;
    frame.StoredDetect() = frame.Block().dmxDetect;
    std::string error;
    if (!ReadSettings(error) || !m_socket.Open(SocketOptions(m_settings), error)) {
        Log("open failed: " + error);
        frame.SetStatus(ENGINE_STATUS_OPEN_FAILED);
        return 0;
    }
    {
        std::lock_guard lock(m_socket.Guard());
        m_packet.Build(m_settings.universe, m_settings.cid);
        m_destination = m_settings.destination;
        m_packetReady = true;
    }
    Log("universe " + std::to_string(m_settings.universe) + " from " + netdriver::EndpointText(m_settings.local) +
        " to " + netdriver::EndpointText(m_settings.destination) +
        (m_settings.cidFromSettings ? "" : " (built-in CID: the settings hold none)"));
    frame.SetStatus(ENGINE_STATUS_OK);
    return 1;
}

void SacnEngine::SendLevels(EngineFrame& frame, const uint8_t* levels) {
    std::lock_guard lock(m_socket.Guard());
    if (!m_packetReady) return;  // no OPEN yet: there is no packet to send
    m_packet.SetLevels(levels);
    const bool sent = m_socket.SendWhileGuarded(m_packet.Bytes(), m_packet.Size(), m_destination);
    m_packet.AdvanceSequence();
    frame.SetSendingOk(sent);
    frame.SetStatus(sent ? ENGINE_STATUS_OK : ENGINE_STATUS_SEND_FAILED);
}

int32_t SacnEngine::CloseSacnOutput(EngineFrame& frame) {
    const auto closed = IsOutputMode(m_record.mode) ? m_socket.ShutdownAndClose()
                                                     : netdriver::UdpOutputSocket::CloseResult{};
    if (closed.shutdownOk && closed.closeOk) return 1;
    frame.SetStatus(ENGINE_STATUS_CLOSE_FAILED);
    return 0;
}

int32_t SacnEngine::TestSacnSocket(EngineFrame& frame) {
    if (!IsOutputMode(m_record.mode) || !m_settingsChecked) {
        frame.SetStatus(ENGINE_STATUS_TEST_FAILED);
        return 0;
    }
    m_socket.Discard();
    frame.WaitServingMessages(100);
    netdriver::UdpOutputSocket probe;
    std::string error;
    if (!probe.Open(SocketOptions(m_settings), error)) {
        Log("self-test failed: " + error);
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

void SacnEngine::Shutdown(EngineFrame&) { m_socket.Discard(); }

}  // namespace sacn
