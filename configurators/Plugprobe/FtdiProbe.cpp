/*
 * Runs the FTDI layer through one full open, purge and close, and gives up at the first step that
 * fails. The caller's description is written only after the last step, so a failed probe leaves it
 * as it was.
 */
#include "configurators/Plugprobe/FtdiProbe.h"

#include "engines/ftdi/FtdiDriver.h"
#include "platform/TextCodec.h"

namespace plugprobe {

bool ProbeFtdiDevices(std::string& description)
{
    using ftdi::FtdiStatus;
    ftdi::FtdiLoad load = ftdi::LoadFtdiDriver();
    if (load.result != ftdi::FtdiLoadResult::Loaded || !load.driver)
        return false;
    ftdi::FtdiDriver& driver = *load.driver;
    uint32_t count = 0;
    if (driver.CreateDeviceList(count) != FtdiStatus::Ok || count != 1)
        return false;
    // Room for one node is enough, because count is 1 here; it is tested again after the call.
    ftdi::FtdiDeviceNode node{};
    if (driver.GetDeviceList(&node, count) != FtdiStatus::Ok || count != 1)
        return false;
    ftdi::FtdiHandle handle = nullptr;
    if (driver.Open(0, handle) != FtdiStatus::Ok)
        return false;
    if (driver.Purge(handle, ftdi::FTDI_PURGE_RX | ftdi::FTDI_PURGE_TX) != FtdiStatus::Ok) {
        driver.Close(handle);
        return false;
    }
    if (driver.Close(handle) != FtdiStatus::Ok)
        return false;
    description = platform::FieldText(node.description, sizeof node.description);
    return true;
}

}  // namespace plugprobe
