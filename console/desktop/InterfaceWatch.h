#pragma once
// Watches over the DMX interface from outside the engine, each on a thread of its own that only
// posts: USB arrival and removal of the FTDI-based interfaces (udev), the link state of the Art-Net
// adapter (rtnetlink) and the machine going to sleep and waking (logind over D-Bus). What they post
// are console command sub-codes, handed to the installed poster (the desktop frame's, which
// forwards them to the main dialog when it exists).
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// Where the watchers post: sub-code and argument of WM_CONSOLE_COMMAND. Called on a watcher's
// thread; must only queue. Null: nothing posted.
using InterfaceWatchPoster = void (*)(uint32_t subCode, int64_t lParam);
void SetInterfaceWatchPoster(InterfaceWatchPoster poster);

// lParam of the interface sub-codes: which interface came back or was lost.
inline constexpr int64_t INTERFACE_USB = 1;
inline constexpr int64_t INTERFACE_ARTNET_ADAPTER = 2;
// lParam of CONSOLE_CMD_POWER_STATUS, the power event.
inline constexpr int64_t POWER_EVENT_SUSPEND = 4;
inline constexpr int64_t POWER_EVENT_RESUME_AUTOMATIC = 0x12;

// The FTDI vendor and the product ids of the USB DMX interfaces.
inline constexpr uint16_t FTDI_VENDOR_ID = 0x0403;
bool IsFtdiInterfaceProduct(uint16_t vendor, uint16_t product);

// The physical address of the Art-Net adapter as ArtNetInit.bin names it.
inline constexpr std::size_t ADAPTER_ADDRESS_MAX = 16;
struct AdapterAddress {
    uint32_t length = 0;
    uint8_t bytes[ADAPTER_ADDRESS_MAX] = {};
    bool Matches(const uint8_t* address, std::size_t addressLength) const;
};
// Reads the adapter's address from the settings file at path: the file must be exactly one
// 1,024-byte record; the length at 816, the bytes from 820. A length of 0 or above 16 names no
// adapter. False with the reason otherwise; out is then cleared.
bool ReadArtNetAdapterAddress(const std::string& path, AdapterAddress& out, std::string& error);

// A thread with a stop event; the watchers below are these.
class WatchThread {
public:
    WatchThread() = default;
    virtual ~WatchThread();
    WatchThread(const WatchThread&) = delete;
    WatchThread& operator=(const WatchThread&) = delete;
    void Stop();
    bool Running() const { return m_thread.joinable(); }

protected:
    bool StartThread();
    virtual void Run(int stopFd) = 0;

private:
    std::thread m_thread;
    int m_stopFd = -1;
};

// The Art-Net adapter's link (rtnetlink). Start looks the adapter up among the machine's links
// (ArtNetAdapterAddress) and sets ArtNetAdapterLinkUp from its state; false (and no thread) when
// no link has that address. networkNamespace: a path under /run/netns to watch in (tests), empty
// for the program's own.
class LinkWatcher : public WatchThread {
public:
    ~LinkWatcher() override { Stop(); }
    bool Start(const std::string& networkNamespace = {});
    // One change of an interface's link as the watch sees it: when address is the adapter's and
    // its state differs from ArtNetAdapterLinkUp, the flag follows and the change is posted once
    // (CONSOLE_CMD_DMX_INTERFACE_LOST or _BACK with INTERFACE_ARTNET_ADAPTER). Returns the
    // sub-code posted, 0 for none.
    uint32_t OnIpInterfaceChange(const uint8_t* address, std::size_t length, bool connected);

    // Written before the watch starts, read by its thread.
    AdapterAddress ArtNetAdapterAddress;
    // 1 while the adapter is known to be connected.
    std::atomic<int32_t> ArtNetAdapterLinkUp{0};

private:
    void Run(int stopFd) override;
    int m_socket = -1;
};

// USB arrival and removal of the FTDI interfaces (udev's kernel-side events through udevd, or
// umockdev's in tests).
class UsbWatcher : public WatchThread {
public:
    ~UsbWatcher() override { Stop(); }
    bool Start();

private:
    void Run(int stopFd) override;
    struct udev* m_udev = nullptr;
    struct udev_monitor* m_monitor = nullptr;
};

// logind's PrepareForSleep on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set): true posts
// CONSOLE_CMD_POWER_STATUS with POWER_EVENT_SUSPEND, false with POWER_EVENT_RESUME_AUTOMATIC.
// Only the bus name's owner is heard.
class SleepWatcher : public WatchThread {
public:
    ~SleepWatcher() override { Stop(); }
    bool Start();

private:
    void Run(int stopFd) override;
    struct _GDBusConnection* m_bus = nullptr;
    void* m_context = nullptr;
    unsigned m_subscription = 0;
};
