/*
 * Runs olad and Linkscout as child processes and turns their text output and record file into
 * values a test can compare. OlaNode::Start writes olad's configuration into a folder of its own,
 * starts it in the given network namespace and waits until its port is patched. FetchLevels then
 * asks it through a small Python script from the same folder, so it needs a Start that succeeded.
 * RunDetection stands apart: it makes the start block, runs Linkscout and reads the record.
 */
#include "engines/testsupport/ConsoleChain.h"

#include "engines/common/TestFolders.h"
#include "engines/common/contract/DetectProcInitBlock.h"
#include "engines/common/contract/DmxRecords.h"
#include "engines/testsupport/TestProcess.h"
#include "netsvc/NetworkAdapters.h"
#include "platform/SharedMemory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace enginetest {
namespace {

// Every plugin but Art-Net off, so that olad holds no other port nor device.
constexpr const char* OTHER_OLA_PLUGINS[] = {
    "dummy",     "espnet",   "ftdidmx",   "gpio",    "karate",  "kinet", "milinst",    "opendmx", "openpixelcontrol",
    "osc",       "pathport", "renard",    "sandnet", "shownet", "spi",   "stageprofi", "uartdmx", "usbdmx",
    "usbserial", "e131",     "dmx4linux", "nanoleaf"};

// Run by FetchLevels as a process of its own. The LEVELS prefix marks the answer, so that other
// output ahead of it does no harm; a failed fetch prints ERROR instead, which ends up in the
// caller's error text.
constexpr const char* FETCH_LEVELS = R"(import sys
from ola.ClientWrapper import ClientWrapper
wrapper = ClientWrapper()
def received(status, universe, data):
    print('LEVELS ' + ','.join(str(b) for b in data) if status.Succeeded() else 'ERROR ' + str(status.message))
    wrapper.Stop()
wrapper.Client().FetchDmx(1, received)
wrapper.Run()
)";

}  // namespace

OlaNode::~OlaNode()
{
    // olad goes first, since its configuration and log lie in the folder removed next.
    m_olad.Stop();
    if (!m_folder.empty())
        RemoveTree(m_folder);
}

bool OlaNode::Start(const netsvc::testing::TestNetworkNamespace& ns, const std::string& address,
                    const std::string& longName, const std::string& shortName, int net, int subnet, std::string* error)
{
    // Only the address is kept, for FetchLevels: ns must outlive those calls.
    m_ns = &ns;
    m_folder = MakeTempFolder("olanode");
    const std::string& folder = m_folder;
    if (folder.empty()) {
        if (error)
            *error = "cannot make olad's folder under /tmp";
        return false;
    }
    const passwd* account = getpwnam("olad");
    if (!account) {
        if (error)
            *error = "no olad account: is the ola package installed?";
        return false;
    }
    const std::string config = folder + "/ola";
    std::filesystem::create_directories(config);
    for (const char* plugin : OTHER_OLA_PLUGINS)
        std::ofstream(config + "/ola-" + plugin + ".conf") << "enabled = false\n";
    std::ofstream(config + "/ola-artnet.conf")
        << "enabled = true\nip = " << address << "\nuse_loopback = false\nalways_broadcast = false\nnet = " << net
        << "\nsubnet = " << subnet << "\nshort_name = " << shortName << "\nlong_name = " << longName << "\n";
    std::ofstream(config + "/ola-port.conf") << "2-1-I-0 = 1\n";
    std::ofstream(folder + "/fetch_levels.py") << FETCH_LEVELS;
    ::chmod(folder.c_str(), 0755);  // olad reaches its configuration inside the test's folder
    // olad runs under its own account, while these files were made by the test's. The iterator
    // yields what lies in config but not config itself, hence the separate chown after the loop.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(config))
        (void)chown(entry.path().c_str(), account->pw_uid, account->pw_gid);
    (void)chown(config.c_str(), account->pw_uid, account->pw_gid);

    // The namespace prefix comes first and setpriv second: the namespace is entered with the
    // test's rights, and only then does the process change to olad's account.
    std::vector<std::string> args = ns.ExecPrefix();
    for (const std::string& a :
         {std::string("setpriv"), std::string("--reuid"), std::string("olad"), std::string("--regid"),
          std::to_string(account->pw_gid), std::string("--init-groups"), std::string("olad"), std::string("-c"), config,
          std::string("--no-http"), std::string("--no-register-with-dns-sd"), std::string("-l"), std::string("3")})
        args.push_back(a);
    if (!m_olad.Start(args, folder + "/olad.log")) {
        if (error)
            *error = "olad cannot start";
        return false;
    }
    std::vector<std::string> ask = ns.ExecPrefix();
    ask.push_back("ola_dev_info");
    std::string output;
    // Up to 300 tries with 50 ms between them: 15 s of pauses plus the time the queries take. A
    // running olad is not enough: until the port is patched, levels sent to the node would not
    // reach universe 1.
    for (int i = 0; i < 300; ++i) {
        output.clear();
        if (RunToEnd(ask, &output) == 0 && output.find("patched to universe 1") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (error)
        *error = "olad did not come up: " + output + "\n" + m_olad.Log();
    return false;
}

bool OlaNode::FetchLevels(std::vector<uint8_t>& levels, std::string* error)
{
    std::vector<std::string> args = m_ns->ExecPrefix();
    args.push_back("/usr/bin/python3");
    args.push_back(m_folder + "/fetch_levels.py");
    std::string output;
    RunToEnd(args, &output);
    const std::size_t at = output.find("LEVELS ");
    levels.clear();
    if (at == std::string::npos) {
        if (error)
            *error = output;
        return false;
    }
    // 7 is the length of "LEVELS " with its space. From LEVELS 0,128,255 the loop takes 0, 128 and
    // 255; stoi stops at the line end after the last number.
    std::istringstream values(output.substr(at + 7));
    for (std::string value; std::getline(values, value, ',');)
        levels.push_back(static_cast<uint8_t>(std::stoi(value)));
    return levels.size() == 512;
}

DetectionOutcome RunDetection(const std::vector<std::string>& prefix, const std::string& settingsFolder)
{
    DetectionOutcome outcome;
    outcome.recordPath = settingsFolder + "/DmxDevDetect.bin";
    // Must live until RunToEnd returns, so that the block exists for as long as Linkscout runs. If
    // it cannot be made, exitCode keeps its -1.
    platform::SharedMemory startBlock;
    if (!startBlock.Create(DETECT_PROC_INIT_BLOCK_NAME, DETECT_PROC_INIT_BLOCK_SIZE)) {
        outcome.output = "cannot make Linkscout's start block";
        return outcome;
    }
    const std::string noDevices = settingsFolder + "/../no-ftdi.script";
    std::ofstream(noDevices).flush();
    std::vector<std::string> args = prefix;
    for (const std::string& a : {std::string("env"), std::string("-u"), std::string("DISPLAY"),
                                 "BREVANTOR_FTDI_SIMULATION=" + noDevices, BuiltProgramFolder() + "/Linkscout"})
        args.push_back(a);
    outcome.exitCode = RunToEnd(args, &outcome.output);
    DmxDevDetectRecord record{};
    std::ifstream in(outcome.recordPath, std::ios::binary);
    in.read(reinterpret_cast<char*>(&record), sizeof record);
    // Exactly one record: a short file fails the count, a longer one the peek, and the fields then
    // stay empty.
    if (in.gcount() == sizeof record && in.peek() == EOF) {
        outcome.nodeAddress = netsvc::Ipv4Text(record.artNetNodeAddress);
        outcome.localAddress = netsvc::Ipv4Text(record.localAddress);
        outcome.portAddress = record.artNetPortAddress;
        // The text may fill its field without a terminator, so strnlen bounds the length.
        outcome.deviceText.assign(record.networkDeviceText,
                                  strnlen(record.networkDeviceText, sizeof record.networkDeviceText));
    }
    return outcome;
}

}  // namespace enginetest
