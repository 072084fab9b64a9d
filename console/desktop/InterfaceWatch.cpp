/*
 * Turns link, USB and sleep events of the system into console command posts. Each watcher's Start
 * opens its event source, stores it in members and only then calls StartThread, because Run uses
 * those members at once on the new thread. Run waits for its source and the stop descriptor
 * together, and releases the source itself when it ends. Stop signals that descriptor and joins,
 * so after it the members are free for another Start. The watchers share a single poster, held in
 * an atomic pointer, and everything they report goes through Post.
 */
#include "console/desktop/InterfaceWatch.h"

#include "console/records/ConsoleMessages.h"
#include "netsvc/NetlinkDump.h"
#include "toolshared/InterfaceSettings.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <libudev.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Atomic because it is installed on one thread and read on the watcher threads; null until a
// poster is set.
std::atomic<InterfaceWatchPoster> g_poster{nullptr};

void Post(uint32_t subCode, int64_t lParam)
{
    // Loaded once into a local, so that clearing the poster between the test and the call cannot
    // lead to a call through null.
    if (InterfaceWatchPoster poster = g_poster.load(std::memory_order_acquire))
        poster(subCode, lParam);
}

}  // namespace

void SetInterfaceWatchPoster(InterfaceWatchPoster poster)
{
    // Does not wait for a post under way: a watcher that has already loaded the old poster may
    // still call it after this returns.
    g_poster.store(poster, std::memory_order_release);
}

bool IsFtdiInterfaceProduct(uint16_t vendor, uint16_t product)
{
    // The product ids count only under this vendor: 0x6001 from vendor 0x046D is refused.
    if (vendor != FTDI_VENDOR_ID)
        return false;
    switch (product) {
    case 0x6001:  // FT232R / FT245R: DMX USB Pro, Open DMX and their like
    case 0x6010:  // FT2232
    case 0x6011:  // FT4232
    case 0x6014:  // FT232H
    case 0x6015:  // FT-X series
        return true;
    default:
        return false;
    }
}

bool AdapterAddress::Matches(const uint8_t* address, std::size_t addressLength) const
{
    // A cleared address has length 0 and must match nothing; without the first test it would equal
    // any link that reports an empty address, since comparing zero bytes succeeds.
    return length != 0 && addressLength == length && std::memcmp(address, bytes, length) == 0;
}

bool ReadArtNetAdapterAddress(const std::string& path, AdapterAddress& out, std::string& error)
{
    // Cleared before anything can fail, so each false return leaves length 0, which Matches
    // refuses.
    out = AdapterAddress{};
    ArtNetInitRecord record;
    if (!ReadArtNetInitFile(path, record, error))
        return false;
    // The address may run past the eight bytes the configurator writes, up to sixteen.
    const auto* raw = reinterpret_cast<const uint8_t*>(&record);
    uint32_t length = record.hardwareAddressLength;
    // Checked before the copy because the length comes from the file and bytes holds 16: a length
    // of 17 stops here instead of writing past the array.
    if (length == 0 || length > ADAPTER_ADDRESS_MAX) {
        error = "the adapter's address length (" + std::to_string(length) + ") names no adapter";
        return false;
    }
    out.length = length;
    std::memcpy(out.bytes, raw + offsetof(ArtNetInitRecord, hardwareAddress), length);
    return true;
}

uint32_t LinkWatcher::OnIpInterfaceChange(const uint8_t* address, std::size_t length, bool connected)
{
    // Reports about other links end here and leave the flag alone.
    if (!ArtNetAdapterAddress.Matches(address, length))
        return 0;
    // The state the flag must hold for this report to be a change. With the flag at 1, a
    // disconnect expects 1, stores 0 and posts the loss; a second disconnect again expects 1,
    // finds 0 and returns 0.
    int32_t expected = connected ? 0 : 1;
    // Only the change itself posts: a second report of the same state finds the flag already moved.
    if (!ArtNetAdapterLinkUp.compare_exchange_strong(expected, connected ? 1 : 0, std::memory_order_acq_rel))
        return 0;
    uint32_t subCode = connected ? CONSOLE_CMD_DMX_INTERFACE_BACK : CONSOLE_CMD_DMX_INTERFACE_LOST;
    Post(subCode, INTERFACE_ARTNET_ADAPTER);
    return subCode;
}

// ---------------------------------------------------------------------------------------------

WatchThread::~WatchThread()
{
    // A derived watcher stops itself first (its Run uses its members); this only catches the rest.
    Stop();
}

// Needs a watcher without a running thread, since assigning over a joinable std::thread ends the
// program; the Start methods call Stop first for that reason.
bool WatchThread::StartThread()
{
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        return false;
    // Handed to Run by value, so the thread never reads m_stopFd, which belongs to the thread that
    // starts and stops the watcher.
    int stopFd = m_stopFd;
    m_thread = std::thread([this, stopFd] { Run(stopFd); });
    return true;
}

// Can be called repeatedly: with no thread and no descriptor it does nothing. It must not be
// called from the watcher's own thread, and so not from the poster, because a thread cannot join
// itself.
void WatchThread::Stop()
{
    // A thread whose Run has ended by itself is still joinable, so Running stays true until this
    // join.
    if (m_thread.joinable()) {
        // An eventfd takes eight-byte writes. No Run reads the value back, so the descriptor stays
        // readable and the stop is seen even when it comes before the first wait.
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    // Closed only after the join, because Run polls this descriptor until it ends.
    if (m_stopFd >= 0) {
        close(m_stopFd);
        m_stopFd = -1;
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// Opens a link-events socket, in the named network namespace when one is given (switched on a
// short-lived thread, since a namespace belongs to the thread that enters it).
int OpenLinkSocket(const std::string& networkNamespace)
{
    // A socket stays in the network namespace of the thread that created it, so this must run on
    // the thread that has switched.
    auto open = [] {
        int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0)
            return -1;
        // The port id stays zero, which lets the kernel assign a unique one; the group subscribes
        // the socket to link changes.
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK;
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    };
    if (networkNamespace.empty())
        return open();
    int fd = -1;
    // Joined at once, which keeps the captured locals valid and makes fd ready to return. It stays
    // -1 when the namespace cannot be opened or entered.
    std::thread([&] {
        int ns = ::open(networkNamespace.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0)
            return;
        if (setns(ns, CLONE_NEWNET) == 0)
            fd = open();
        close(ns);
    }).join();
    return fd;
}

// One link message: its hardware address and whether it is connected (up with a carrier).
// Calls found for a link whose address is the adapter's.
template <class Found> void ReadLinkMessage(const nlmsghdr* header, Found&& found)
{
    // Other messages, such as the one that ends a dump, carry no link state and are passed over.
    if (header->nlmsg_type != RTM_NEWLINK && header->nlmsg_type != RTM_DELLINK)
        return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
    // Bytes left for the attributes after the netlink header and ifinfomsg; RTA_NEXT lowers it and
    // RTA_OK stops when no whole attribute remains.
    int length = static_cast<int>(header->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof *info));
    for (const rtattr* attribute = IFLA_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type != IFLA_ADDRESS)
            continue;
        const auto* address = static_cast<const uint8_t*>(RTA_DATA(attribute));
        std::size_t addressLength = RTA_PAYLOAD(attribute);
        // A deleted link counts as disconnected whatever its flags say. An existing one needs both
        // flags: set up without a running carrier is still disconnected.
        bool connected = header->nlmsg_type == RTM_NEWLINK && (info->ifi_flags & IFF_UP) != 0 &&
                         (info->ifi_flags & IFF_RUNNING) != 0;
        found(address, addressLength, connected);
    }
}

}  // namespace

bool LinkWatcher::Start(const std::string& networkNamespace)
{
    // Ends an earlier watch first, since its thread still uses m_socket and the flag.
    Stop();
    ArtNetAdapterLinkUp.store(0);
    m_socket = OpenLinkSocket(networkNamespace);
    if (m_socket < 0)
        return false;
    // The links as they are now; the socket already hears every change from here on (the events it
    // hears while the dump is read are skipped, the dump's own messages give each link's state).
    bool found = false;
    netsvc::NetlinkDump(m_socket, RTM_GETLINK, [&](const nlmsghdr& header) {
        ReadLinkMessage(&header, [&](const uint8_t* address, std::size_t length, bool connected) {
            // If several links carry the address, the first in the dump decides. The state is
            // stored without a post: only later changes are announced.
            if (!found && ArtNetAdapterAddress.Matches(address, length)) {
                found = true;
                ArtNetAdapterLinkUp.store(connected ? 1 : 0);
            }
        });
    });
    // The thread starts only when the adapter was found. Once it runs, the socket belongs to Run,
    // which closes it; until then it must be closed here.
    if (!found || !StartThread()) {
        close(m_socket);
        m_socket = -1;
        return false;
    }
    return true;
}

void LinkWatcher::Run(int stopFd)
{
    // Aligned because the received bytes are read in place as netlink headers.
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        pollfd waits[2] = {{stopFd, POLLIN, 0}, {m_socket, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The stop is looked at before the socket, so a steady flow of link events cannot delay
        // it.
        if (waits[0].revents != 0)
            break;
        // Does not block even if the poll's report came to nothing; a blocked receive would not
        // notice the stop.
        ssize_t received = recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EAGAIN || errno == EINTR || errno == ENOBUFS)
                continue;  // ENOBUFS: events were lost; the next one of the adapter still tells its state
            break;
        }
        int remaining = static_cast<int>(received);
        // One receive can bring several messages, and each is examined in turn.
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining))
            ReadLinkMessage(header, [this](const uint8_t* address, std::size_t length, bool connected) {
                OnIpInterfaceChange(address, length, connected);
            });
    }
    close(m_socket);
    m_socket = -1;
}

// ---------------------------------------------------------------------------------------------

bool UsbWatcher::Start()
{
    Stop();
    m_udev = udev_new();
    if (m_udev == nullptr)
        return false;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    // The device type keeps to whole USB devices; without it the interfaces of one device would
    // bring events of their own. StartThread comes last, when the monitor is already receiving.
    if (m_monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0 || !StartThread()) {
        if (m_monitor != nullptr)
            udev_monitor_unref(m_monitor);
        udev_unref(m_udev);
        m_monitor = nullptr;
        m_udev = nullptr;
        return false;
    }
    return true;
}

namespace {

// The kernel's PRODUCT of a USB device: "vendor/product/release" in hexadecimal.
bool ParseUsbProduct(const char* text, uint16_t& vendor, uint16_t& product)
{
    if (text == nullptr)
        return false;
    // Read into wider variables so that an oversized number is refused rather than cut: 0x10403
    // would otherwise become 0x0403. For "403/6001/600" the scan gives 0x403, 0x6001 and a third
    // item, which is not required.
    unsigned v = 0, p = 0;
    char rest = 0;
    if (std::sscanf(text, "%x/%x/%c", &v, &p, &rest) < 2 || v > 0xFFFF || p > 0xFFFF)
        return false;
    vendor = static_cast<uint16_t>(v);
    product = static_cast<uint16_t>(p);
    return true;
}

}  // namespace

void UsbWatcher::Run(int stopFd)
{
    int monitorFd = udev_monitor_get_fd(m_monitor);
    for (;;) {
        pollfd waits[2] = {{stopFd, POLLIN, 0}, {monitorFd, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (waits[0].revents != 0)
            break;
        udev_device* device = udev_monitor_receive_device(m_monitor);
        // This wake-up gave no device, so there is nothing to release and the loop waits again.
        if (device == nullptr)
            continue;
        const char* action = udev_device_get_action(device);
        uint16_t vendor = 0, product = 0;
        if (action != nullptr && ParseUsbProduct(udev_device_get_property_value(device, "PRODUCT"), vendor, product) &&
            IsFtdiInterfaceProduct(vendor, product)) {
            // Other actions, such as "change" or "bind", post nothing, so one plug-in is announced
            // once.
            if (std::strcmp(action, "add") == 0)
                Post(CONSOLE_CMD_DMX_INTERFACE_BACK, INTERFACE_USB);
            else if (std::strcmp(action, "remove") == 0)
                Post(CONSOLE_CMD_DMX_INTERFACE_LOST, INTERFACE_USB);
        }
        udev_device_unref(device);
    }
    udev_monitor_unref(m_monitor);
    udev_unref(m_udev);
    m_monitor = nullptr;
    m_udev = nullptr;
}

// ---------------------------------------------------------------------------------------------

namespace {

void OnPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer)
{
    // A signal with other arguments is dropped before g_variant_get, which requires the format to
    // fit the value.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        return;
    // Must be a gboolean, which is as wide as an int: g_variant_get writes that many bytes, more
    // than a bool holds.
    gboolean starting = FALSE;
    g_variant_get(parameters, "(b)", &starting);
    Post(CONSOLE_CMD_POWER_STATUS, starting ? POWER_EVENT_SUSPEND : POWER_EVENT_RESUME_AUTOMATIC);
}

}  // namespace

bool SleepWatcher::Start()
{
    Stop();
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (address == nullptr) {
        g_clear_error(&error);
        return false;
    }
    // A private connection: its signals are dispatched on the watcher's own context.
    GMainContext* context = g_main_context_new();
    // The subscription delivers its callbacks to the context that is the thread's default when it
    // is made, so the push has to come before it.
    g_main_context_push_thread_default(context);
    m_bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    guint subscription = 0;
    if (m_bus != nullptr) {
        // Losing the bus must not end the whole program.
        g_dbus_connection_set_exit_on_close(m_bus, FALSE);
        subscription = g_dbus_connection_signal_subscribe(
            m_bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
            "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnPrepareForSleep, nullptr, nullptr);
    }
    // Popped on the thread that pushed it; Run makes the context its own thread's default again.
    g_main_context_pop_thread_default(context);
    g_clear_error(&error);
    if (m_bus == nullptr) {
        g_main_context_unref(context);
        return false;
    }
    // Stored before the thread starts, because Run reads both.
    m_context = context;
    m_subscription = subscription;
    if (!StartThread()) {
        g_dbus_connection_signal_unsubscribe(m_bus, subscription);
        g_object_unref(m_bus);
        g_main_context_unref(context);
        m_bus = nullptr;
        m_context = nullptr;
        return false;
    }
    return true;
}

void SleepWatcher::Run(int stopFd)
{
    GMainContext* context = static_cast<GMainContext*>(m_context);
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    // Brings the stop descriptor into the main loop as a source, so Stop's write ends
    // g_main_loop_run just as it ends the polls of the other watchers.
    GSource* stop = g_unix_fd_source_new(stopFd, G_IO_IN);
    g_source_set_callback(stop, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
                              g_main_loop_quit(static_cast<GMainLoop*>(data));
                              return G_SOURCE_REMOVE;
                          }),
                          loop, nullptr);
    g_source_attach(stop, context);
    g_main_loop_run(loop);
    g_source_destroy(stop);
    g_source_unref(stop);
    // Unsubscribed and closed while the context still exists, since both can leave work queued on
    // it.
    g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
    g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
    g_object_unref(m_bus);
    m_bus = nullptr;
    // Let the connection's last callbacks run before the context goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    m_context = nullptr;
}
