/*
 * Runs a network output from OPEN to CLOSE over one UDP socket, leaving the settings and packet
 * contents to the family's virtual methods. OPEN checks a plan, binds the socket, then builds the
 * packet and marks it ready; SendLevels fills and sends that packet for each set of levels. The
 * socket's guard also covers the packet, destination and two flags, so a send can't meet a
 * half-built packet.
 */
#include "engines/netdriver/NetworkOutputEngine.h"

#include "engines/common/EngineInfoText.h"
#include "platform/TextCodec.h"

namespace netdriver {

std::string NetworkOutputEngine::DeviceName(const DmxDevDetectRecord& detect) const
{
    return platform::FieldText(detect.networkDeviceText, sizeof detect.networkDeviceText);
}

std::string NetworkOutputEngine::DriverFile() const
{
    return EngineLibraryFolder() + "/libUdpshim.so";
}

void NetworkOutputEngine::ResetForInit(EngineFrame&)
{
    // The socket stays open here; sending stops because m_packetReady goes false, which also keeps
    // a later CLOSE from sending stream-end packets.
    m_checkedSocket.reset();
    std::lock_guard lock(m_socket.Guard());
    ClearForInit();
    // A cleared packet is no packet of the protocol: nothing leaves until the next OPEN builds one.
    m_packetReady = false;
}

std::optional<int32_t> NetworkOutputEngine::HandleCommand(EngineFrame& frame, int32_t command)
{
    switch (command) {
    case ENGINE_CMD_OPEN:
        return OpenOutput(frame);
    case ENGINE_CMD_START:
    case ENGINE_CMD_PROBE:
        return 1;
    case ENGINE_CMD_SET_RATE:
    case ENGINE_CMD_SET_BREAK:
    case ENGINE_CMD_SET_MAB:
        return StoreTimingParameter(frame, command);
    case ENGINE_CMD_CLOSE:
        return CloseOutput(frame);
    case ENGINE_CMD_SELF_TEST:
        return TestOutputSocket(frame);
    default:
        return std::nullopt;
    }
}

int32_t NetworkOutputEngine::OpenOutput(EngineFrame& frame)
{
    frame.StoredInit() = frame.Block().dmxInit;
    frame.StoredDetect() = frame.Block().dmxDetect;
    m_checkedSocket.reset();
    OutputPlan plan;
    std::string error;
    // The order matters: the broadcast check reads the plan that PrepareOutput fills, and
    // whichever step fails leaves its reason in error.
    const bool prepared = PrepareOutput(frame.StoredDetect(), plan, error) && RefuseBroadcastAsUnicast(plan, error);
    if (prepared)
        m_checkedSocket = plan.socket;
    // The short circuit protects a running output, since Open closes the old socket before it
    // binds the new one. The checked settings are kept even if the bind fails, so SELF_TEST can
    // try them again.
    if (!prepared || !m_socket.Open(plan.socket, error)) {
        Log("open failed: " + error);
        frame.SetStatus(ENGINE_STATUS_OPEN_FAILED);
        return 0;
    }
    {
        std::lock_guard lock(m_socket.Guard());
        BuildPacket();
        m_destination = plan.destination;
        m_packetReady = true;
        m_streamEnded = false;
    }
    Log(plan.description);
    frame.SetStatus(ENGINE_STATUS_OK);
    return 1;
}

bool NetworkOutputEngine::RefuseBroadcastAsUnicast(const OutputPlan& plan, std::string& error)
{
    // With a /24 mask on the local interface, a destination ending in .255 on that network is
    // refused unless the plan sets broadcast.
    if (plan.socket.broadcast || !IsBroadcastFrom(plan.socket.local.sin_addr, plan.destination.sin_addr))
        return true;
    error = "the destination " + EndpointText(plan.destination) +
            " is a broadcast address; a unicast output cannot send to it (broadcast mode can)";
    return false;
}

void NetworkOutputEngine::SendLevels(EngineFrame& frame, const uint8_t* levels)
{
    std::lock_guard lock(m_socket.Guard());
    if (!m_packetReady)
        return;  // no OPEN yet: there is no packet to send
    // The packet's bytes belong to the family, so the guard is held from filling until the send is
    // over.
    const PacketBytes packet = FillPacket(levels);
    const bool sent = m_socket.SendWhileGuarded(packet.bytes, packet.size, m_destination);
    AfterSend();
    frame.SetSendingOk(sent);
    frame.SetStatus(sent ? ENGINE_STATUS_OK : ENGINE_STATUS_SEND_FAILED);
}

int32_t NetworkOutputEngine::CloseOutput(EngineFrame& frame)
{
    // Judged on the socket, not on the settings record: an OPEN that failed after a good one has
    // left the record cleared or half read while the earlier output still runs, and CLOSE must
    // stop that output all the same.
    EndStream();
    // m_packetReady stays true after this, so a later SendLevels still tries, fails on the closed
    // socket and reports ENGINE_STATUS_SEND_FAILED.
    const auto closed = m_socket.ShutdownAndClose();
    if (closed.shutdownOk && closed.closeOk)
        return 1;
    frame.SetStatus(ENGINE_STATUS_CLOSE_FAILED);
    return 0;
}

void NetworkOutputEngine::EndStream()
{
    std::lock_guard lock(m_socket.Guard());
    // After CLOSE has ended the stream, Shutdown comes here again and returns at once; the next
    // successful OPEN clears m_streamEnded.
    if (!m_packetReady || m_streamEnded)
        return;
    m_streamEnded = true;
    for (int i = 0; i < StreamEndPacketCount(); ++i) {
        const PacketBytes packet = FillStreamEndPacket();
        m_socket.SendWhileGuarded(packet.bytes, packet.size, m_destination);
        AfterSend();
    }
}

int32_t NetworkOutputEngine::TestOutputSocket(EngineFrame& frame)
{
    m_socket.Discard();
    WaitTenthSecondPumping(frame);
    UdpOutputSocket probe;
    // This text is logged only when m_checkedSocket is empty; a failed Open replaces it with its
    // own reason.
    std::string error = "no settings from an OPEN that read them whole";
    if (!m_checkedSocket || !probe.Open(*m_checkedSocket, error)) {
        Log("self-test failed: " + error);
        frame.SetStatus(ENGINE_STATUS_TEST_FAILED);
        return 0;
    }
    WaitTenthSecondPumping(frame);
    const auto closed = probe.ShutdownAndClose();
    if (!closed.shutdownOk || !closed.closeOk) {
        frame.SetStatus(ENGINE_STATUS_TEST_FAILED);
        return 0;
    }
    return 1;
}

void NetworkOutputEngine::Shutdown(EngineFrame&)
{
    // Must precede Discard, as the stream-end packets need the open socket.
    EndStream();
    m_socket.Discard();
}

}  // namespace netdriver
