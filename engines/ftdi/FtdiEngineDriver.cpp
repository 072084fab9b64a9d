#include "engines/ftdi/FtdiEngineDriver.h"

#include <cstdio>
#include <dlfcn.h>
#include <link.h>

namespace ftdi {
namespace {

constexpr const char* USB_LIBRARY_NAME = "libftdi1.so.2";

// Listing succeeds with zero devices and Open fails with a null handle. No valid handle can
// therefore come from this driver, which is why the calls that take one answer InvalidHandle.
// Output counts are still set to 0, so callers do not read stale values.
class MissingFtdiDriver final : public FtdiDriver {
public:
    FtdiStatus CreateDeviceList(uint32_t& count) override { return None(count); }
    FtdiStatus GetDeviceList(FtdiDeviceNode*, uint32_t& count) override { return None(count); }
    FtdiStatus ListDeviceCount(uint32_t& count) override { return None(count); }
    FtdiStatus Open(uint32_t, FtdiHandle& handle) override
    {
        handle = nullptr;
        return FtdiStatus::DeviceNotFound;
    }
    FtdiStatus Close(FtdiHandle) override { return FtdiStatus::InvalidHandle; }
    FtdiStatus ResetDevice(FtdiHandle) override { return FtdiStatus::InvalidHandle; }
    FtdiStatus Purge(FtdiHandle, uint32_t) override { return FtdiStatus::InvalidHandle; }
    FtdiStatus SetTimeouts(FtdiHandle, uint32_t, uint32_t) override { return FtdiStatus::InvalidHandle; }
    FtdiStatus SetDivisor(FtdiHandle, uint16_t) override { return FtdiStatus::InvalidHandle; }
    FtdiStatus SetDataCharacteristics(FtdiHandle, uint8_t, uint8_t, uint8_t) override
    {
        return FtdiStatus::InvalidHandle;
    }
    FtdiStatus SetFlowControl(FtdiHandle, uint16_t) override { return FtdiStatus::InvalidHandle; }
    FtdiStatus ClearRts(FtdiHandle) override { return FtdiStatus::InvalidHandle; }
    FtdiStatus SetBreakOn(FtdiHandle) override { return FtdiStatus::InvalidHandle; }
    FtdiStatus SetBreakOff(FtdiHandle) override { return FtdiStatus::InvalidHandle; }
    FtdiStatus Write(FtdiHandle, const void*, uint32_t, uint32_t& written) override
    {
        written = 0;
        return FtdiStatus::InvalidHandle;
    }
    FtdiStatus Read(FtdiHandle, void*, uint32_t, uint32_t& read) override
    {
        read = 0;
        return FtdiStatus::InvalidHandle;
    }
    FtdiStatus CyclePort(FtdiHandle) override { return FtdiStatus::InvalidHandle; }
    FtdiStatus LibraryVersion(uint32_t& version) override
    {
        version = 0;
        return FtdiStatus::NotSupported;
    }

private:
    static FtdiStatus None(uint32_t& count)
    {
        count = 0;
        return FtdiStatus::Ok;
    }
};

}  // namespace

std::unique_ptr<FtdiDriver> MakeMissingFtdiDriver()
{
    return std::make_unique<MissingFtdiDriver>();
}

std::unique_ptr<FtdiDriver> LoadEngineFtdiDriver(const char* programName)
{
    FtdiLoad load = LoadFtdiDriver();
    // The move is needed because a unique_ptr member is not moved implicitly on return.
    if (load.result == FtdiLoadResult::Loaded && load.driver)
        return std::move(load.driver);
    std::fprintf(stderr, "%s: no FTDI driver (%s); the interface cannot be opened\n", programName, load.detail.c_str());
    return MakeMissingFtdiDriver();
}

bool PurgeAndCloseFtdiDevice(FtdiDriver& driver, FtdiHandle& device, FtdiStatus& last)
{
    // The purge needs the handle still open, so it comes before the close, and its result is held
    // back until both calls are done.
    const FtdiStatus purged = driver.Purge(device, FTDI_PURGE_RX | FTDI_PURGE_TX);
    const FtdiStatus closed = driver.Close(device);
    device = nullptr;
    last = purged != FtdiStatus::Ok ? purged : closed;
    return purged == FtdiStatus::Ok && closed == FtdiStatus::Ok;
}

bool ProbeOnlyFtdiDevice(FtdiDriver& driver, FtdiStatus& last)
{
    uint32_t count = 0;
    // With no device or with two, this returns false while last is Ok, so the return value must be
    // checked, not last alone.
    if ((last = driver.CreateDeviceList(count)) != FtdiStatus::Ok || count != 1)
        return false;
    FtdiHandle probe = nullptr;
    if ((last = driver.Open(0, probe)) != FtdiStatus::Ok)
        return false;
    return (last = driver.Close(probe)) == FtdiStatus::Ok;
}

bool CycleFtdiDevicePort(FtdiDriver& driver, FtdiStatus& last, const std::function<void(int milliseconds)>& pause)
{
    FtdiHandle device = nullptr;
    if ((last = driver.Open(0, device)) != FtdiStatus::Ok)
        return false;
    pause(FTDI_SELF_TEST_PAUSE_MS);
    if ((last = driver.CyclePort(device)) != FtdiStatus::Ok) {
        // The status of this close is dropped so that last keeps the reason the port cycle failed.
        driver.Close(device);
        return false;
    }
    pause(FTDI_SELF_TEST_PAUSE_MS);
    return (last = driver.Close(device)) == FtdiStatus::Ok;
}

std::string LoadedFtdiLibraryFile()
{
    // RTLD_NOLOAD finds the library only if it is already in the process, so asking for its name
    // never loads it. A successful call still adds a reference, which the dlclose below gives
    // back.
    void* library = dlopen(USB_LIBRARY_NAME, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return USB_LIBRARY_NAME;
    std::string file = USB_LIBRARY_NAME;
    link_map* map = nullptr;
    // The path is copied into file before dlclose, as l_name belongs to the loader. If the lookup
    // fails or the path is empty, the plain name stays.
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr && *map->l_name)
        file = map->l_name;
    dlclose(library);
    return file;
}

}  // namespace ftdi
