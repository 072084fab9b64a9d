/*
 * Drives real FTDI devices through libftdi1, which is loaded at run time, so the program starts
 * without the library installed. LoadLibFtdiDriver opens the library, resolves its functions into
 * a table and hands both to LibFtdiDriver, which owns the library from then on. Listing and
 * counting use short-lived contexts, whereas Open keeps one context per device until Close or the
 * destructor. Calls on an open device go through Run, which looks the handle up in the set of open
 * devices and turns the library's result into an FtdiStatus. A mutex guards that set, not the
 * library calls themselves.
 */
#include "engines/ftdi/LibFtdiDriver.h"

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <ftdi.h>
#include <libusb.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace ftdi {
namespace {

// The libftdi1 calls this driver needs; a library lacking one of them is unusable.
struct LibFtdiCalls {
    // Taking the types from the header with decltype makes a call with wrong arguments a compile
    // error, without linking against the library.
    decltype(&::ftdi_new) ftdiNew;
    decltype(&::ftdi_free) ftdiFree;
    decltype(&::ftdi_usb_find_all) usbFindAll;
    decltype(&::ftdi_list_free) listFree;
    decltype(&::ftdi_usb_get_strings) usbGetStrings;
    decltype(&::ftdi_usb_open_dev) usbOpenDev;
    decltype(&::ftdi_usb_close) usbClose;
    decltype(&::ftdi_usb_reset) usbReset;
    decltype(&::ftdi_tciflush) purgeRx;
    decltype(&::ftdi_tcoflush) purgeTx;
    decltype(&::ftdi_set_baudrate) setBaudrate;
    decltype(&::ftdi_set_line_property2) setLineProperty2;
    decltype(&::ftdi_setflowctrl) setFlowCtrl;
    decltype(&::ftdi_setrts) setRts;
    decltype(&::ftdi_write_data) writeData;
    decltype(&::ftdi_read_data) readData;
    decltype(&::ftdi_get_error_string) errorString;
    // Only the support report asks it; a library without it still drives devices.
    decltype(&::ftdi_get_library_version) libraryVersion = nullptr;
    // From libusb, reached through libftdi1's own dependency; optional.
    int (*usbGetDeviceDescriptor)(libusb_device*, libusb_device_descriptor*) = nullptr;
    // Each of the optional pointers below may be null, so it has to be tested before use. Without
    // them the driver leaves out the location or answers NotSupported to CyclePort.
    uint8_t (*usbGetBusNumber)(libusb_device*) = nullptr;
    uint8_t (*usbGetDeviceAddress)(libusb_device*) = nullptr;
    int (*usbResetDevice)(libusb_device_handle*) = nullptr;
};

// Looks up one symbol and stores it, or null when the library lacks it. Required functions use the
// returned flag; for optional ones the null pointer is the record.
template <class F> bool Resolve(void* library, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

bool ResolveAll(void* lib, LibFtdiCalls& c, std::string& missing)
{
    // Building the table performs the lookups, in order. The loop after it only reports the first
    // name that failed, so the message names one function even when several are absent.
    struct Required {
        const char* name;
        bool ok;
    } required[] = {
        {"ftdi_new", Resolve(lib, "ftdi_new", c.ftdiNew)},
        {"ftdi_free", Resolve(lib, "ftdi_free", c.ftdiFree)},
        {"ftdi_usb_find_all", Resolve(lib, "ftdi_usb_find_all", c.usbFindAll)},
        {"ftdi_list_free", Resolve(lib, "ftdi_list_free", c.listFree)},
        {"ftdi_usb_get_strings", Resolve(lib, "ftdi_usb_get_strings", c.usbGetStrings)},
        {"ftdi_usb_open_dev", Resolve(lib, "ftdi_usb_open_dev", c.usbOpenDev)},
        {"ftdi_usb_close", Resolve(lib, "ftdi_usb_close", c.usbClose)},
        {"ftdi_usb_reset", Resolve(lib, "ftdi_usb_reset", c.usbReset)},
        {"ftdi_tciflush", Resolve(lib, "ftdi_tciflush", c.purgeRx)},
        {"ftdi_tcoflush", Resolve(lib, "ftdi_tcoflush", c.purgeTx)},
        {"ftdi_set_baudrate", Resolve(lib, "ftdi_set_baudrate", c.setBaudrate)},
        {"ftdi_set_line_property2", Resolve(lib, "ftdi_set_line_property2", c.setLineProperty2)},
        {"ftdi_setflowctrl", Resolve(lib, "ftdi_setflowctrl", c.setFlowCtrl)},
        {"ftdi_setrts", Resolve(lib, "ftdi_setrts", c.setRts)},
        {"ftdi_write_data", Resolve(lib, "ftdi_write_data", c.writeData)},
        {"ftdi_read_data", Resolve(lib, "ftdi_read_data", c.readData)},
        {"ftdi_get_error_string", Resolve(lib, "ftdi_get_error_string", c.errorString)},
    };
    for (const auto& r : required) {
        if (!r.ok) {
            missing = r.name;
            return false;
        }
    }
    // The results are ignored on purpose. libusb's functions can be found through this handle
    // because dlsym also searches the dependencies of the library it is given.
    Resolve(lib, "ftdi_get_library_version", c.libraryVersion);
    Resolve(lib, "libusb_get_device_descriptor", c.usbGetDeviceDescriptor);
    Resolve(lib, "libusb_get_bus_number", c.usbGetBusNumber);
    Resolve(lib, "libusb_get_device_address", c.usbGetDeviceAddress);
    Resolve(lib, "libusb_reset_device", c.usbResetDevice);
    return true;
}

// Translates by name because the two numberings differ: libftdi has AM as 0 and BM as 1, while
// FtdiChipType has them the other way round. A plain cast would swap them.
uint32_t ChipTypeOf(ftdi_chip_type type)
{
    switch (type) {
    case TYPE_AM:
        return static_cast<uint32_t>(FtdiChipType::Ft232AM);
    case TYPE_BM:
        return static_cast<uint32_t>(FtdiChipType::Ft232BM);
    case TYPE_2232C:
        return static_cast<uint32_t>(FtdiChipType::Ft2232C);
    case TYPE_R:
        return static_cast<uint32_t>(FtdiChipType::Ft232R);
    case TYPE_2232H:
        return static_cast<uint32_t>(FtdiChipType::Ft2232H);
    case TYPE_4232H:
        return static_cast<uint32_t>(FtdiChipType::Ft4232H);
    case TYPE_232H:
        return static_cast<uint32_t>(FtdiChipType::Ft232H);
    case TYPE_230X:
        return static_cast<uint32_t>(FtdiChipType::FtXSeries);
    }
    // Reached by chip types that the switch does not list, so a newer library's additions come out
    // as Unknown.
    return static_cast<uint32_t>(FtdiChipType::Unknown);
}

// One open device. It owns its libftdi context, which Close or the driver's destructor frees
// before deleting the object.
struct LibFtdiHandle final : FtdiDevice {
    ftdi_context* context = nullptr;
    // The line framing, kept so that BREAK can be switched without changing it.
    ftdi_bits_type bits = BITS_8;
    ftdi_stopbits_type stopBits = STOP_BIT_1;
    ftdi_parity_type parity = NONE;
    // Milliseconds that Read may keep waiting for more bytes. Open fills it from the new context
    // and SetTimeouts replaces it.
    int readTimeoutMs = 0;
};

// Handles given to callers are the addresses of the LibFtdiHandle objects in m_open. They stay
// valid until Close or until the driver is destroyed, so no handle may be used after the driver is
// gone.
class LibFtdiDriver final : public FtdiDriver {
public:
    LibFtdiDriver(void* library, const LibFtdiCalls& calls) : m_library(library), m_calls(calls) {}

    // Devices left open are closed here. The library must be unloaded last, because the function
    // pointers used in the loop point into it. No lock is taken, so no other thread may still be
    // inside the driver.
    ~LibFtdiDriver() override
    {
        for (LibFtdiHandle* handle : m_open) {
            m_calls.usbClose(handle->context);
            m_calls.ftdiFree(handle->context);
            delete handle;
        }
        dlclose(m_library);
    }

    FtdiStatus CreateDeviceList(uint32_t& count) override { return CountDevices(count); }
    FtdiStatus ListDeviceCount(uint32_t& count) override { return CountDevices(count); }

    FtdiStatus GetDeviceList(FtdiDeviceNode* nodes, uint32_t& count) override
    {
        // On entry count is the room in nodes, on return the number filled. With room for 4 and 2
        // devices attached it becomes 2; with room for 1 only the first is reported. After a
        // failure count is left as it was.
        if (nodes == nullptr)
            return FtdiStatus::InvalidParameter;
        ftdi_context* context = m_calls.ftdiNew();
        if (context == nullptr)
            return FtdiStatus::InsufficientResources;
        ftdi_device_list* list = nullptr;
        // Vendor and product 0 ask libftdi for its built-in list of FTDI ids instead of one
        // particular device.
        int found = m_calls.usbFindAll(context, &list, 0, 0);
        if (found < 0) {
            m_calls.ftdiFree(context);
            return FtdiStatus::IoError;
        }
        uint32_t filled = 0;
        for (ftdi_device_list* item = list; item != nullptr && filled < count; item = item->next)
            FillNode(item->dev, nodes[filled++]);
        m_calls.listFree(&list);
        m_calls.ftdiFree(context);
        count = filled;
        return FtdiStatus::Ok;
    }

    // The index counts through a fresh scan of the bus, not through an earlier GetDeviceList
    // result. If a device is plugged in or removed in between, the same index may mean another
    // device.
    FtdiStatus Open(uint32_t index, FtdiHandle& handle) override
    {
        handle = nullptr;
        ftdi_context* context = m_calls.ftdiNew();
        if (context == nullptr)
            return FtdiStatus::InsufficientResources;
        ftdi_device_list* list = nullptr;
        int found = m_calls.usbFindAll(context, &list, 0, 0);
        FtdiStatus status = FtdiStatus::DeviceNotFound;
        if (found > 0 && index < static_cast<uint32_t>(found)) {
            ftdi_device_list* item = list;
            for (uint32_t i = 0; i < index; ++i)
                item = item->next;
            // The list still has to exist here, because it holds the references that keep
            // item->dev valid. It is freed only after the open attempt.
            status = m_calls.usbOpenDev(context, item->dev) == 0 ? FtdiStatus::Ok : FtdiStatus::DeviceNotOpened;
        }
        if (list)
            m_calls.listFree(&list);
        // On failure the context is freed at once and handle stays null. On success its ownership
        // passes to the LibFtdiHandle created below.
        if (status != FtdiStatus::Ok) {
            m_calls.ftdiFree(context);
            return status;
        }
        auto* opened = new LibFtdiHandle;
        opened->context = context;
        opened->readTimeoutMs = context->usb_read_timeout;
        // Registering the handle is what makes it usable, since the other calls accept only what
        // Find sees in m_open.
        std::lock_guard lock(m_mutex);
        m_open.insert(opened);
        handle = opened;
        return FtdiStatus::Ok;
    }

    FtdiStatus Close(FtdiHandle handle) override
    {
        LibFtdiHandle* device = Find(handle);
        if (device == nullptr)
            return FtdiStatus::InvalidHandle;
        {
            std::lock_guard lock(m_mutex);
            m_open.erase(device);
        }
        // The context is freed and the handle deleted even when closing fails, so after IoError
        // the handle is gone as well and must not be closed again.
        int result = m_calls.usbClose(device->context);
        m_calls.ftdiFree(device->context);
        delete device;
        return result == 0 ? FtdiStatus::Ok : FtdiStatus::IoError;
    }

    FtdiStatus ResetDevice(FtdiHandle handle) override
    {
        return Run(handle, [&](LibFtdiHandle& d) { return m_calls.usbReset(d.context); });
    }

    FtdiStatus Purge(FtdiHandle handle, uint32_t mask) override
    {
        // Refuses bits other than receive and transmit, for example mask 4. A mask of 0 passes and
        // purges nothing, though the handle is still checked.
        if ((mask & ~(FTDI_PURGE_RX | FTDI_PURGE_TX)) != 0)
            return FtdiStatus::InvalidParameter;
        return Run(handle, [&](LibFtdiHandle& d) {
            int result = 0;
            if (mask & FTDI_PURGE_RX)
                result = m_calls.purgeRx(d.context);
            // The transmit side is purged only if the receive side went well, so the first error
            // is the one reported.
            if (result == 0 && (mask & FTDI_PURGE_TX))
                result = m_calls.purgeTx(d.context);
            return result;
        });
    }

    FtdiStatus SetTimeouts(FtdiHandle handle, uint32_t readMs, uint32_t writeMs) override
    {
        return Run(handle, [&](LibFtdiHandle& d) {
            // Takes effect without a call to the library, which reads these context fields on its
            // transfers. The read limit is also kept in the handle, for the waiting loop in Read.
            d.context->usb_read_timeout = static_cast<int>(readMs);
            d.context->usb_write_timeout = static_cast<int>(writeMs);
            d.readTimeoutMs = static_cast<int>(readMs);
            return 0;
        });
    }

    FtdiStatus SetDivisor(FtdiHandle handle, uint16_t divisor) override
    {
        // Catches the zero before the division below. The library wants a rate rather than a
        // divisor: 3,000,000 / 12 gives the DMX rate of 250,000 baud.
        if (divisor == 0)
            return FtdiStatus::InvalidBaudRate;
        return Run(handle, [&](LibFtdiHandle& d) {
            return m_calls.setBaudrate(d.context, static_cast<int>(FTDI_BAUD_CLOCK_HZ / divisor));
        });
    }

    FtdiStatus SetDataCharacteristics(FtdiHandle handle, uint8_t bits, uint8_t stopBits, uint8_t parity) override
    {
        // The stop bit codes are 0 for one and 2 for two, so a value of 1 is refused. Parity
        // accepts 0 to 2.
        if ((bits != FTDI_BITS_7 && bits != FTDI_BITS_8) ||
            (stopBits != FTDI_STOP_BITS_1 && stopBits != FTDI_STOP_BITS_2) || parity > FTDI_PARITY_EVEN)
            return FtdiStatus::InvalidParameter;
        return Run(handle, [&](LibFtdiHandle& d) {
            // The framing is remembered for SetBreak, which has to send it again each time.
            // BREAK_OFF in the call below also means that setting the framing ends a break in
            // progress.
            d.bits = bits == FTDI_BITS_7 ? BITS_7 : BITS_8;
            d.stopBits = stopBits == FTDI_STOP_BITS_2 ? STOP_BIT_2 : STOP_BIT_1;
            d.parity = parity == FTDI_PARITY_ODD ? ODD : parity == FTDI_PARITY_EVEN ? EVEN : NONE;
            return m_calls.setLineProperty2(d.context, d.bits, d.stopBits, d.parity, BREAK_OFF);
        });
    }

    FtdiStatus SetFlowControl(FtdiHandle handle, uint16_t flow) override
    {
        if (flow != FTDI_FLOW_NONE)
            return FtdiStatus::NotSupported;
        return Run(handle, [&](LibFtdiHandle& d) { return m_calls.setFlowCtrl(d.context, SIO_DISABLE_FLOW_CTRL); });
    }

    FtdiStatus ClearRts(FtdiHandle handle) override
    {
        return Run(handle, [&](LibFtdiHandle& d) { return m_calls.setRts(d.context, 0); });
    }

    FtdiStatus SetBreakOn(FtdiHandle handle) override { return SetBreak(handle, BREAK_ON); }
    FtdiStatus SetBreakOff(FtdiHandle handle) override { return SetBreak(handle, BREAK_OFF); }

    FtdiStatus Write(FtdiHandle handle, const void* data, uint32_t size, uint32_t& written) override
    {
        written = 0;
        if (data == nullptr && size > 0)
            return FtdiStatus::InvalidParameter;
        return Run(handle, [&](LibFtdiHandle& d) {
            int result = m_calls.writeData(d.context, static_cast<const unsigned char*>(data), static_cast<int>(size));
            // A short write still succeeds, so callers must compare written with size. The lambda
            // turns a byte count into 0 because Run takes any other value for an error; after an
            // error written stays 0.
            if (result >= 0)
                written = static_cast<uint32_t>(result);
            return result < 0 ? result : 0;
        });
    }

    // Returns Ok when the time runs out, with read telling how much arrived, possibly 0. If the
    // library fails midway the answer is IoError, and read still counts the bytes received before
    // that.
    FtdiStatus Read(FtdiHandle handle, void* buffer, uint32_t size, uint32_t& read) override
    {
        read = 0;
        if (buffer == nullptr && size > 0)
            return FtdiStatus::InvalidParameter;
        return Run(handle, [&](LibFtdiHandle& d) {
            // libftdi answers with what has arrived so far; wait for the rest up to the read timeout.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(d.readTimeoutMs);
            auto* out = static_cast<unsigned char*>(buffer);
            while (read < size) {
                int got = m_calls.readData(d.context, out + read, static_cast<int>(size - read));
                if (got < 0)
                    return got;
                read += static_cast<uint32_t>(got);
                // The deadline is checked after a read, so even a timeout of 0 fetches what is
                // already waiting once.
                if (read >= size || std::chrono::steady_clock::now() >= deadline)
                    break;
                // Pauses only when nothing came, which keeps the loop from spinning while it waits
                // and from delaying data that is flowing.
                if (got == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 0;
        });
    }

    FtdiStatus CyclePort(FtdiHandle handle) override
    {
        if (m_calls.usbResetDevice == nullptr)
            return FtdiStatus::NotSupported;
        // Uses libusb on the device handle inside the context, as a reset of the whole USB device
        // rather than of the chip's serial side, which is what ResetDevice asks for.
        return Run(handle, [&](LibFtdiHandle& d) { return m_calls.usbResetDevice(d.context->usb_dev); });
    }

    FtdiStatus LibraryVersion(uint32_t& version) override
    {
        version = 0;
        if (m_calls.libraryVersion == nullptr)
            return FtdiStatus::NotSupported;
        const ftdi_version_info info = m_calls.libraryVersion();
        // Each component must fit in one byte, or it would spill into its neighbour when packed.
        // Version 1.5.0 becomes 0x010500.
        if (info.major < 0 || info.major > 255 || info.minor < 0 || info.minor > 255 || info.micro < 0 ||
            info.micro > 255)
            return FtdiStatus::OtherError;
        version = uint32_t(info.major) << 16 | uint32_t(info.minor) << 8 | uint32_t(info.micro);
        return FtdiStatus::Ok;
    }

private:
    FtdiStatus CountDevices(uint32_t& count)
    {
        count = 0;
        ftdi_context* context = m_calls.ftdiNew();
        if (context == nullptr)
            return FtdiStatus::InsufficientResources;
        ftdi_device_list* list = nullptr;
        int found = m_calls.usbFindAll(context, &list, 0, 0);
        // The list and the context are released before the result is examined, so a failed scan
        // leaks neither. In that case count stays 0.
        if (list)
            m_calls.listFree(&list);
        m_calls.ftdiFree(context);
        if (found < 0)
            return FtdiStatus::IoError;
        count = static_cast<uint32_t>(found);
        return FtdiStatus::Ok;
    }

    // Fills one node with what can be learned about a device without keeping it open. Details that
    // cannot be read stay zero, and the type stays Unknown. The node's handle field is left at 0.
    void FillNode(libusb_device* device, FtdiDeviceNode& node)
    {
        std::memset(&node, 0, sizeof node);
        node.type = static_cast<uint32_t>(FtdiChipType::Unknown);
        if (m_calls.usbGetDeviceDescriptor) {
            libusb_device_descriptor descriptor{};
            if (m_calls.usbGetDeviceDescriptor(device, &descriptor) == 0)
                node.id = static_cast<uint32_t>(descriptor.idVendor) << 16 | descriptor.idProduct;
        }
        if (m_calls.usbGetBusNumber && m_calls.usbGetDeviceAddress)
            node.locationId =
                static_cast<uint32_t>(m_calls.usbGetBusNumber(device)) << 8 | m_calls.usbGetDeviceAddress(device);
        ftdi_context* probe = m_calls.ftdiNew();
        if (probe == nullptr)
            return;
        char manufacturer[64] = {};
        // Strings of a device another process holds cannot be read; the node then stays without them,
        // flagged as opened.
        if (m_calls.usbGetStrings(probe, device, manufacturer, sizeof manufacturer, node.description,
                                  sizeof node.description, node.serialNumber, sizeof node.serialNumber) != 0)
            node.flags |= FTDI_NODE_FLAG_OPENED;
        // Guarantees the terminator in case a string fills its whole field.
        node.description[sizeof node.description - 1] = '\0';
        node.serialNumber[sizeof node.serialNumber - 1] = '\0';
        // The library determines the chip type while opening, so the device is opened briefly just
        // to read it. If that fails the type remains Unknown.
        if (m_calls.usbOpenDev(probe, device) == 0) {
            node.type = ChipTypeOf(probe->type);
            m_calls.usbClose(probe);
        }
        m_calls.ftdiFree(probe);
    }

    // Returns the open device for a handle, or null for one that is closed, unknown or null.
    LibFtdiHandle* Find(FtdiHandle handle)
    {
        // A closed handle is only compared, never followed.
        std::lock_guard lock(m_mutex);
        for (LibFtdiHandle* open : m_open)
            if (static_cast<FtdiDevice*>(open) == handle)
                return open;
        return nullptr;
    }

    // Runs one library action on an open device; action returns 0 for success and any other value
    // becomes IoError. Find has released the mutex by the time the action starts, so a slow Read
    // does not hold up calls on other devices. In return, the caller must not close a handle while
    // another call is using it.
    template <class Action> FtdiStatus Run(FtdiHandle handle, Action action)
    {
        LibFtdiHandle* device = Find(handle);
        if (device == nullptr)
            return FtdiStatus::InvalidHandle;
        return action(*device) == 0 ? FtdiStatus::Ok : FtdiStatus::IoError;
    }

    // libftdi sends the break state together with the framing, so the stored framing goes along to
    // keep it unchanged. Before any SetDataCharacteristics that is 8 data bits, 1 stop bit and no
    // parity.
    FtdiStatus SetBreak(FtdiHandle handle, ftdi_break_type state)
    {
        return Run(handle, [&](LibFtdiHandle& d) {
            return m_calls.setLineProperty2(d.context, d.bits, d.stopBits, d.parity, state);
        });
    }

    void* m_library;
    LibFtdiCalls m_calls;
    std::mutex m_mutex;
    // Owns the open handles; m_mutex is held while it is searched or changed.
    std::set<LibFtdiHandle*> m_open;
};

// Only the library's own file missing makes it absent; a library that is there but misses one of
// its own dependencies is unusable. The loader names the file it could not open first.
bool IsMissingFile(const char* libraryName, const char* dlopenError)
{
    if (dlopenError == nullptr)
        return false;
    std::string expected = std::string(libraryName) + ": cannot open shared object file: No such file or directory";
    // Searching backwards from position 0 makes this a test for a prefix. A missing dependency
    // puts that library's name in front, so the text does not match and the result is Unusable.
    return std::string(dlopenError).rfind(expected, 0) == 0;
}

}  // namespace

FtdiLoad LoadLibFtdiDriver(const char* libraryName)
{
    FtdiLoad load;
    // RTLD_NOW resolves the library's own references at once, so a broken installation fails here
    // rather than in the middle of a show. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded later.
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Read once and kept, because dlerror clears its message and a second call would return
        // null.
        const char* error = dlerror();
        load.result = IsMissingFile(libraryName, error) ? FtdiLoadResult::Absent : FtdiLoadResult::Unusable;
        load.detail = std::string(libraryName) + ": " + (error ? error : "cannot be loaded");
        return load;
    }
    LibFtdiCalls calls{};
    std::string missing;
    if (!ResolveAll(library, calls, missing)) {
        // No driver exists yet to own the library, so it has to be closed here. Further down, the
        // driver's destructor does that.
        dlclose(library);
        load.result = FtdiLoadResult::Unusable;
        load.detail = std::string(libraryName) + " lacks " + missing;
        return load;
    }
    load.result = FtdiLoadResult::Loaded;
    load.driver = std::make_unique<LibFtdiDriver>(library, calls);
    load.detail = std::string("USB devices through ") + libraryName;
    return load;
}

}  // namespace ftdi
