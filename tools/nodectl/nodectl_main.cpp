// nodectl: the node network manager from the command line, for checks on a network of nodes and
// for tests against the scripted node.
//
//   nodectl [-single] [--choose N] [--address A.B.C.D] STEP...
//
// -single takes the wildcard address; --choose answers the interface choice with the Nth address
// (default 0: the first); --address answers it with the address given. The steps run in order:
//   poll | wait:MS | list | select:I | block:N (the current block) | clear
// MACs are written with dashes ("00-50-C2-00-00-0A"): colons split a step.
//   node-poll:MAC | profile-poll:P:MAC | host-poll:HOST | recovery:MAC:TYPE | factory:MAC
//   node-settings:I | name:I:TEXT (changes the record, sends nothing) | refresh:RATE:I
//   merge:HEX48:I | plugin:CODE:I | detour:HEX16:I | datagate:I:PROFILE:MODE | wing:I:MODE:NAME:IP
//   reset | firmware-start | firmware-block:N:KIND[:recovery] | artdmx:HOST:UNIVERSE:LEVEL
// "list" prints one line per record, tab-separated: index, MAC, family, name, peer address, node
// address, type, firmware, plug-in, port direction. Every box, choice and editor call of the
// manager is printed as it happens; the main dialog's flags after each step that receives.
// Exit 0, 1 when the sockets failed, 2 for a wrong step, 3 when the choice was closed.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "nodemanager/NodeNetworkManager.h"

using namespace nodemanager;

namespace {

// Turns a command line into calls on one NodeNetworkManager and prints what comes back. main reads
// the options into a PrintingHost and the manager's argument list, builds the manager, then gives
// the remaining arguments one by one to RunStep, which splits a step at its colons and picks the
// manager call. The host prints callbacks as they arrive. Device records, the selected index and
// the block flags live in the manager and the host, so a step works on what earlier steps left. Of
// the steps, wait is the one that calls WaitAndReceive.
constexpr int EXIT_SOCKETS_FAILED = 1;
constexpr int EXIT_BAD_STEP = 2;
constexpr int EXIT_CHOICE_CLOSED = 3;

// Prints what the manager tells its windows.
class PrintingHost : public RecordingNodeManagerHost {
public:
    // Empty means the choice is answered with interfaceAnswer. Once set it takes precedence, so
    // --address wins over --choose in whichever order they are given.
    std::string chooseAddress;

    // Returns an index into choices, or -1 when chooseAddress is set and equals none of them. The
    // whole text must match: an address equal to the third choice gives 2.
    int ChooseInterface(const std::string& caption, const std::string& message, const std::vector<std::string>& choices,
                        int width, int height) override
    {
        // The override replaces the recording, so the base is called explicitly; its return value
        // is dropped because the answer is worked out below.
        RecordingNodeManagerHost::ChooseInterface(caption, message, choices, width, height);
        std::printf("choice\t%s", caption.c_str());
        for (const std::string& choice : choices)
            std::printf("\t%s", choice.c_str());
        std::printf("\n");
        if (!chooseAddress.empty()) {
            for (std::size_t i = 0; i < choices.size(); ++i)
                if (choices[i] == chooseAddress)
                    return static_cast<int>(i);
            // An address that is not on offer does not fall back to interfaceAnswer, which could
            // name a different interface.
            return -1;
        }
        return interfaceAnswer;
    }
    // Records through the base first, then prints the caption before the text, the reverse of the
    // parameter order. The icon goes to the base but is not printed.
    void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override
    {
        RecordingNodeManagerHost::ShowMessageBox(text, caption, icon);
        std::printf("box\t%s\t%s\n", caption.c_str(), text.c_str());
    }
    // Unlike the two overrides above, this one does not call the base; it prints the sender's MAC
    // and the datagram length, not the contents.
    void TakeProfileReply(const NodeDeviceRecord& reply, const uint8_t* datagram, std::size_t length) override
    {
        std::printf("profile-reply\t%s\t%zu\n", MacText(reply.mac).c_str(), length);
    }
    // The settings bytes are not printed, only the MAC, mode and name.
    void TakeWingReply(const MacAddress& mac, uint8_t mode, const std::array<uint8_t, WING_SETTINGS_LENGTH>& s,
                       const std::string& name) override
    {
        std::printf("wing-reply\t%s\t%d\t%s\n", MacText(mac).c_str(), mode, name.c_str());
    }
};

// An empty step gives no fields. An empty field in the middle is kept, but one after a final colon
// is not: "name::X" has three fields, "name:0:" only two, so the latter fails RunStep's count.
std::vector<std::string> Fields(const std::string& step)
{
    std::vector<std::string> fields;
    std::stringstream in(step);
    for (std::string f; std::getline(in, f, ':');)
        fields.push_back(f);
    return fields;
}

// Needs exactly two digits per byte, with N taken from the caller's array: "0A10" fills two bytes
// with 10 and 16. On false the array may be partly filled, so callers must drop it.
template <std::size_t N> bool Hex(const std::string& text, std::array<uint8_t, N>& bytes)
{
    if (text.size() != 2 * N)
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        char* end = nullptr;
        // Has to be a named string, because end points into its buffer and is read after the
        // strtoul call.
        const std::string pair = text.substr(2 * i, 2);
        bytes[i] = static_cast<uint8_t>(std::strtoul(pair.c_str(), &end, 16));
        if (*end != '\0')
            return false;
    }
    return true;
}

// Follows atoi: "12x" gives 12, and text that does not start with a number gives 0.
int Number(const std::string& text)
{
    return std::atoi(text.c_str());
}

// The first column is the position in manager.devices, the same index that the name and datagate
// steps look up. An empty list prints nothing.
void List(const NodeNetworkManager& manager)
{
    for (std::size_t i = 0; i < manager.devices.size(); ++i) {
        const NodeDeviceRecord& d = *manager.devices[i];
        std::printf("node\t%zu\t%s\t%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\n", i, MacText(d.mac).c_str(), d.familyName.c_str(),
                    d.name.c_str(), d.peerAddress.text.c_str(), d.nodeAddress.text.c_str(), d.typeCode, d.firmware,
                    d.activePlugin, d.portDirection);
    }
}

// Returns false for an unknown verb, a wrong number of fields or an argument rejected here. True
// means the call was made, not that a node answered. Counts must match exactly, so a text value
// cannot hold a colon: "name:0:a:b" has four fields and is refused.
bool RunStep(NodeNetworkManager& manager, PrintingHost& host, const std::string& step)
{
    const std::vector<std::string> f = Fields(step);
    // Only an empty step has no fields; reading f[0] would then be out of range, so verb becomes
    // the empty step and ends in the last else.
    const std::string& verb = f.empty() ? step : f[0];
    const std::size_t n = f.size();
    // Filled by ParseMac inside the conditions below, after verb and count have matched. A MAC
    // that does not parse makes its branch false, and the step falls through to the final return
    // false.
    MacAddress mac{};
    if (verb == "poll" && n == 1) {
        manager.SendPoll();
    } else if (verb == "wait" && n == 2) {
        const auto end = Number(f[1]);
        // Waits in slices of 50, rounded up: wait:120 makes three calls, at 0, 50 and 100. wait:0
        // makes none and just prints the flags.
        for (int waited = 0; waited < end; waited += 50)
            manager.WaitAndReceive(50);
        const MainDialogState& s = host.state;
        std::printf("flags\tacked=%d\trejected=%d\trecovery=%d\tlist-changed=%d\tinfo=%s\n", s.blockAcked,
                    s.blockRejected, s.recoveryReplied, manager.listChanged, s.infoText.c_str());
    } else if (verb == "list" && n == 1) {
        List(manager);
    } else if (verb == "clear" && n == 1) {
        manager.devices.clear();
    } else if (verb == "select" && n == 2) {
        host.state.selectedIndex = Number(f[1]);
    } else if (verb == "block" && n == 2) {
        host.state.currentBlock = Number(f[1]);
        // Both answers are cleared with the change of block, so that flags left by an earlier
        // block are not taken for answers to this one.
        host.state.blockAcked = host.state.blockRejected = false;
    } else if (verb == "node-poll" && n == 2 && ParseMac(f[1], mac)) {
        manager.SendNodePoll(mac);
    } else if (verb == "profile-poll" && n == 3 && ParseMac(f[2], mac)) {
        manager.SendProfilePoll(static_cast<uint8_t>(Number(f[1])), mac);
    } else if (verb == "host-poll" && n == 2) {
        manager.SendHostPoll(f[1]);
    } else if (verb == "recovery" && n == 3 && ParseMac(f[1], mac)) {
        manager.SendRecoveryRequest(mac, static_cast<uint8_t>(Number(f[2])));
    } else if (verb == "factory" && n == 2 && ParseMac(f[1], mac)) {
        manager.SendFactoryDefaults(mac);
    } else if (verb == "node-settings" && n == 2) {
        manager.SendNodeSettings(Number(f[1]));
    } else if (verb == "name" && n == 3) {
        const int i = Number(f[1]);
        // Checked here because this step indexes devices itself. The negative test must come
        // before the cast, which would turn -1 into a huge index.
        if (i < 0 || i >= static_cast<int>(manager.devices.size()))
            return false;
        manager.devices[static_cast<std::size_t>(i)]->name = f[2];
    } else if (verb == "refresh" && n == 3) {
        manager.SendRefreshRate(static_cast<uint8_t>(Number(f[1])), Number(f[2]));
    } else if (verb == "merge" && n == 3) {
        std::array<uint8_t, MERGE_SETTINGS_LENGTH> settings{};
        if (!Hex(f[1], settings))
            return false;
        manager.SendMergeSettings(settings, Number(f[2]));
    } else if (verb == "plugin" && n == 3) {
        manager.SelectPlugin(static_cast<uint8_t>(Number(f[1])), Number(f[2]));
    } else if (verb == "detour" && n == 3) {
        std::array<uint8_t, DETOUR_SETTINGS_LENGTH> settings{};
        if (!Hex(f[1], settings))
            return false;
        manager.SendDetourSettings(settings, Number(f[2]));
    } else if (verb == "datagate" && n == 4) {
        const int i = Number(f[1]);
        if (i < 0 || i >= static_cast<int>(manager.devices.size()))
            return false;
        // Only the profile number and mode come from the step; the profile data is what the record
        // already holds.
        manager.SendDatagateProfile(i, static_cast<uint8_t>(Number(f[2])),
                                    manager.devices[static_cast<std::size_t>(i)]->datagateProfile,
                                    static_cast<DatagateProfileMode>(Number(f[3])));
    } else if (verb == "wing" && n == 5) {
        // The step has no field for the settings bytes, so they go out as zeros.
        std::array<uint8_t, WING_SETTINGS_LENGTH> settings{};
        manager.SendWingSettings(Number(f[1]), static_cast<uint8_t>(Number(f[2])), settings, f[3], f[4]);
    } else if (verb == "reset" && n == 1) {
        manager.SendReset();
    } else if (verb == "firmware-start" && n == 1) {
        manager.SendFirmwareStart();
    } else if (verb == "firmware-block" && (n == 3 || (n == 4 && f[3] == "recovery"))) {
        uint8_t data[NODE_FIRMWARE_BLOCK_DATA] = {};
        // Block data is all zeros. Four fields can only mean recovery here, since the condition
        // has already checked the fourth.
        manager.SendFirmwareBlock(static_cast<uint16_t>(Number(f[1])), data, static_cast<uint8_t>(Number(f[2])),
                                  n == 4);
    } else if (verb == "artdmx" && n == 4) {
        uint8_t levels[512];
        // All 512 levels get the same value, cut to eight bits: 255 is the highest, and 300 would
        // become 44.
        std::fill(std::begin(levels), std::end(levels), static_cast<uint8_t>(Number(f[3])));
        manager.SendArtDmx(BuildArtDmx(static_cast<uint8_t>(Number(f[2])), levels), f[1]);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    PrintingHost host;
    std::vector<std::string> managerArguments;
    int first = 1;
    // Stops at the first argument that is not a complete option and leaves its index in first: for
    // "--choose 1 poll", first ends at 3. Options placed after a step are therefore run as steps
    // and refused.
    for (; first < argc; ++first) {
        const std::string a = argv[first];
        if (a == "-single") {
            managerArguments.push_back(a);
        } else if (a == "--choose" && first + 1 < argc) {
            host.interfaceAnswer = std::atoi(argv[++first]);
        } else if (a == "--address" && first + 1 < argc) {
            host.chooseAddress = argv[++first];
        } else {
            break;
        }
    }
    // Must come after the option loop: the interface choice is already settled when the
    // constructor returns, so the host needs its answers beforehand.
    NodeNetworkManager manager(managerArguments, host);
    std::printf("interface\t%s\t%s\n", manager.clientAddressText.c_str(), manager.InterfaceName().c_str());
    // Tested before socketFailed, so a closed choice exits with 3 even if the sockets are marked
    // failed too.
    if (manager.ClosedWithoutChoice())
        return EXIT_CHOICE_CLOSED;
    if (manager.socketFailed)
        return EXIT_SOCKETS_FAILED;
    // The first refused step ends the run; the steps before it have already taken effect.
    for (int i = first; i < argc; ++i) {
        if (!RunStep(manager, host, argv[i])) {
            std::fprintf(stderr, "nodectl: cannot run the step \"%s\"\n", argv[i]);
            return EXIT_BAD_STEP;
        }
        // Output to a pipe is buffered in full, so without this a reading test would not see a
        // step's lines until later.
        std::fflush(stdout);
    }
    return 0;
}
