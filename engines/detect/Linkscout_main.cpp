// Linkscout: the detection process the console's splash runs at start-up. It finds which DMX
// interface is connected, writes DmxDevDetect.bin, and exits with the interface family.
#include <cstdio>
#include <cstring>

#include "engines/common/contract/DetectProcInitBlock.h"
#include "engines/detect/DetectProcess.h"
#include "engines/common/contract/DetectResult.h"
#include "engines/detect/InterfaceChoiceDialog.h"
#include "platform/LastError.h"
#include "platform/SharedMemory.h"

namespace {

struct StartParameters {
    uint64_t ownerWindow = 0;
    int32_t screenSizeClass = 0;
};

// The console leaves the start block up while this process runs; without it the console did not
// start us, and there is nobody to answer.
bool ReadStartBlock(StartParameters& out)
{
    platform::SharedMemory block;
    if (!block.Open(DETECT_PROC_INIT_BLOCK_NAME, DETECT_PROC_INIT_READ_SIZE)) {
        std::fprintf(stderr, "Linkscout: no start block %s: %s\n", DETECT_PROC_INIT_BLOCK_NAME,
                     platform::LastErrorText().c_str());
        return false;
    }
    DetectProcInitBlock copy{};
    std::memcpy(&copy, block.Data(), DETECT_PROC_INIT_READ_SIZE);
    out.ownerWindow = copy.ownerWindow;
    out.screenSizeClass = copy.screenSizeClass;
    return true;
}

int DetectWinMain()
{
    StartParameters start;
    if (!ReadStartBlock(start))
        return DETECT_RESULT_FAILED;
    detect::DetectSession session;
    {
        std::string error;
        session.applDataFolder = ResolveSettingsFolder(error).value_or(std::string());
    }
    session.choose = [&start](const std::string& deviceText) {
        return detect::RunInterfaceChoiceDialog(start.ownerWindow, start.screenSizeClass, deviceText);
    };
    return detect::RunDetection(session);
}

}  // namespace

int main()
{
    return DetectWinMain();
}
