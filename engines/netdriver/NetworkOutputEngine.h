#pragma once
// What the sACN and Art-Net engines share around their UDP output socket: the engine frame's
// family part for OPEN, CLOSE, SELF_TEST and the send step, with the bookkeeping of both (the
// stored records, the status value, whether OPEN has built a packet yet). A family says only how
// it reads its settings and what its packet is.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engines/common/EngineFrame.h"
#include "engines/netdriver/UdpOutputSocket.h"

namespace netdriver {

// Where a family's output goes, as its settings say after every check.
struct OutputPlan {
    UdpSocketOptions socket;  // the local address and port to bind, SO_BROADCAST or not
    sockaddr_in destination{};
    std::string description;  // for the log line of a successful OPEN
};

struct PacketBytes {
    const uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

class NetworkOutputEngine : public EngineFamily {
public:
    // The device is the node name or the sACN interface text the detection record carries; the
    // driver is Udpshim, whose version record the info dialog shows.
    std::string DeviceName(const DmxDevDetectRecord& detect) const final;
    std::string DriverFile() const final;

    void ResetForInit(EngineFrame& frame) final;
    std::optional<int32_t> HandleCommand(EngineFrame& frame, int32_t command) final;
    void SendLevels(EngineFrame& frame, const uint8_t* levels) final;
    void Shutdown(EngineFrame& frame) final;

    // ENGINE_CMD_OPEN: stores the two records, reads the family's settings, binds the socket and
    // builds the packet; 1 when the output is ready. Settings that fail a check leave the output
    // of an earlier OPEN as it was, as the engines always did; a failed bind leaves no socket.
    int32_t OpenOutput(EngineFrame& frame);
    // ENGINE_CMD_CLOSE: shuts the output socket down both ways and closes it, whatever an OPEN
    // that failed since left in the settings; 1 when both steps worked, 0 when no socket is open.
    int32_t CloseOutput(EngineFrame& frame);
    // ENGINE_CMD_SELF_TEST: drops the output socket, then binds and closes a fresh one on the
    // settings of the last OPEN, when they passed every check. Output resumes only with the next
    // OPEN.
    int32_t TestOutputSocket(EngineFrame& frame);

protected:
    // Reads and checks the family's settings (and the detection record where the family takes its
    // target from it). False with the reason in error.
    virtual bool PrepareOutput(const DmxDevDetectRecord& detect, OutputPlan& plan, std::string& error) = 0;
    // The packet: built once by OPEN from the settings PrepareOutput checked, filled each frame,
    // and AfterSend once it went (or failed to go). All three run holding the socket's guard.
    virtual void BuildPacket() = 0;
    virtual PacketBytes FillPacket(const uint8_t* levels) = 0;
    virtual void AfterSend() {}
    // How the family ends its stream for the receivers before the socket closes (CLOSE, and the
    // engine's end when no CLOSE came): that many packets, each filled by FillStreamEndPacket and
    // followed by AfterSend. None by default.
    virtual int StreamEndPacketCount() const { return 0; }
    virtual PacketBytes FillStreamEndPacket() { return {}; }
    // ENGINE_CMD_INIT: clear the settings record and the packet (holding the socket's guard).
    virtual void ClearForInit() = 0;

private:
    // A unicast plan whose destination is a broadcast address of the local side would bind and
    // then fail every send: refused at OPEN, with the reason, as a multicast target is.
    static bool RefuseBroadcastAsUnicast(const OutputPlan& plan, std::string& error);
    // The family's stream-end packets, once after each OPEN, while the socket is open.
    void EndStream();

    UdpOutputSocket m_socket;
    // The socket the settings of the last OPEN asked for; nothing when they failed a check.
    std::optional<UdpSocketOptions> m_checkedSocket;
    // Guarded by m_socket.Guard(), with the family's packet.
    sockaddr_in m_destination{};
    bool m_packetReady = false;
    bool m_streamEnded = false;
};

}  // namespace netdriver
