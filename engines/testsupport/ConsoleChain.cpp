#include "engines/testsupport/ConsoleChain.h"

#include "engines/common/TestFolders.h"
#include "engines/common/contract/DetectProcInitBlock.h"
#include "engines/common/contract/DmxRecords.h"
#include "engines/testsupport/TestProcess.h"
#include "netsvc/NetworkAdapters.h"
#include "platform/SharedMemory.h"

#include <cstring>
#include <fstream>

namespace enginetest {

DetectionOutcome RunDetection(const std::vector<std::string>& prefix, const std::string& settingsFolder)
{
    DetectionOutcome outcome;
    outcome.recordPath = settingsFolder + "/DmxDevDetect.bin";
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
    if (in.gcount() == sizeof record && in.peek() == EOF) {
        outcome.nodeAddress = netsvc::Ipv4Text(record.artNetNodeAddress);
        outcome.localAddress = netsvc::Ipv4Text(record.localAddress);
        outcome.portAddress = record.artNetPortAddress;
        outcome.deviceText.assign(record.networkDeviceText,
                                  strnlen(record.networkDeviceText, sizeof record.networkDeviceText));
    }
    return outcome;
}

}  // namespace enginetest
