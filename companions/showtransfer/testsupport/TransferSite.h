#pragma once
// What the show-transfer tests and the benchmark share: a network namespace of their own (so
// that port 9493 and every byte of a transfer stay inside it), the two consoles' shows folders,
// the endpoints that stand for the consoles' UI threads, and a raw client that speaks the
// protocol byte by byte. Everything is removed when the site goes, also when a test fails.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/MessagePort.h"

namespace showtransfertest {

// A console's UI thread as the companions see it: a message port under a thread id of its own.
class ConsoleEndpoint {
public:
    bool Open();
    uint32_t Id() const { return m_id; }
    // The next WM_SHOW_TRANSFER_RESULT within timeoutMs.
    std::optional<platform::PortMessage> NextResult(int timeoutMs);

private:
    uint32_t m_id = 0;
    platform::MessagePort m_port;
};

class TransferSite {
public:
    ~TransferSite();
    // False with the reason when the site cannot be made; MachineLacksNamespaces() then tells
    // whether it was the namespace (not root, or none can be made here), a reason to skip.
    bool Create(const std::string& tag, std::string* error);
    bool MachineLacksNamespaces() const { return m_network.Name().empty(); }

    netsvc::testing::TestNetworkNamespace& Network() { return m_network; }
    const std::string& Folder() const { return m_folder; }
    std::string SenderShows() const { return m_folder + "/sender-shows"; }
    std::string ReceiverShows() const { return m_folder + "/receiver-shows"; }
    static std::string PathFormat(const std::string& showsFolder) { return showsFolder + "/%s.bvw"; }
    ConsoleEndpoint& Sender() { return m_sender; }
    ConsoleEndpoint& Receiver() { return m_receiver; }

    // args (a program of build/bin named by its first argument) run inside the namespace.
    std::vector<std::string> Inside(const std::vector<std::string>& args) const;
    // Starts Packetdock inside the namespace for peer and offered name, logging to the folder.
    bool StartReceiver(netsvc::testing::BackgroundProgram& program, const std::string& peer,
                       const std::string& offeredName);
    bool StartSender(netsvc::testing::BackgroundProgram& program, const std::string& peer, const std::string& name,
                     uint32_t size, int32_t action);
    // Waits for the receiver's SHOWXFER_LISTENING.
    bool WaitListening(int timeoutMs = 10000);

    // A blocking TCP client inside the namespace, bound to from, connected to to:9493; -1 on failure.
    int Connect(const std::string& from, const std::string& to);

private:
    netsvc::testing::TestNetworkNamespace m_network;
    std::string m_folder;
    ConsoleEndpoint m_sender;
    ConsoleEndpoint m_receiver;
};

// The folder of the built programs.
std::string ProgramFolder();

std::vector<uint8_t> PatternBytes(std::size_t size, uint32_t seed);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> ReadBytes(const std::string& path);
// The names in folder (hidden ones included), sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// Whole protocol messages as they travel.
std::vector<uint8_t> BeginMessage(const std::string& nameField,
                                  uint32_t size);  // nameField: up to 80 bytes as they stand
std::vector<uint8_t> BlockMessage(uint32_t dataLength, uint8_t fill);
std::vector<uint8_t> EndMessage(int32_t action);
std::vector<uint8_t> RawMessage(uint16_t magic, uint16_t command);

bool SendAll(int fd, const std::vector<uint8_t>& bytes);
// Reads up to size bytes, until the peer closes or 10 s pass.
std::vector<uint8_t> ReadUpTo(int fd, std::size_t size);

}  // namespace showtransfertest
