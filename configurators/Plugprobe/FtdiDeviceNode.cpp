#include "configurators/Plugprobe/FtdiDeviceNode.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace plugprobe {

namespace {

// A sysfs file's text (at most its first 4 KiB); empty when unreadable. One open and one read; a
// relative path is taken under the folder descriptor at (AT_FDCWD: the working folder).
std::string FileText(int at, const std::string& path)
{
    const int fd = ::openat(at, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
}

// A sysfs attribute's first line, without its line end; empty when unreadable.
std::string Attribute(const std::string& path)
{
    std::string line = FileText(AT_FDCWD, path);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The USB device folder, listed once and kept open: every later read in a check is taken relative
// to it, so that each costs one short lookup instead of a walk of the whole path. It is opened
// through its path, not through a descriptor: a test bed's preload redirects the paths under /sys,
// and what is opened under the redirected folder's descriptor stays in the bed.
class DeviceFolder {
public:
    explicit DeviceFolder(const std::string& path) : m_dir(opendir(path.c_str()))
    {
        if (m_dir == nullptr)
            return;
        while (const dirent* entry = readdir(m_dir))
            if (std::string name = entry->d_name; name != "." && name != "..")
                m_names.push_back(name);
    }
    ~DeviceFolder()
    {
        if (m_dir != nullptr)
            closedir(m_dir);
    }
    DeviceFolder(const DeviceFolder&) = delete;
    DeviceFolder& operator=(const DeviceFolder&) = delete;

    // Devices ("1-1") and interfaces ("1-1:1.0"), as the bus lists them side by side.
    const std::vector<std::string>& Names() const { return m_names; }
    std::string Text(const std::string& relative) const
    {
        return m_dir != nullptr ? FileText(dirfd(m_dir), relative) : std::string();
    }
    // The driver holding an entry: the last part of its driver link; empty when none.
    std::string DriverOf(const std::string& name) const
    {
        char target[PATH_MAX];
        const ssize_t length =
            m_dir != nullptr ? readlinkat(dirfd(m_dir), (name + "/driver").c_str(), target, sizeof target - 1) : -1;
        if (length <= 0)
            return {};
        std::string link(target, static_cast<std::size_t>(length));
        return link.substr(link.rfind('/') + 1);
    }

private:
    DIR* m_dir;
    std::vector<std::string> m_names;
};

// The driver the converter's interfaces have: ftdi_sio, or libftdi1 when none holds them; empty
// when another driver holds one of them. The bus lists the interfaces beside the device, so the
// listing already taken finds them.
std::string ConverterDriver(const DeviceFolder& devices, const std::string& name)
{
    bool kernelHeld = false;
    for (const std::string& entry : devices.Names()) {
        if (entry.rfind(name + ":", 0) != 0)
            continue;
        const std::string driver = devices.DriverOf(entry);
        if (driver == KERNEL_FTDI_DRIVER)
            kernelHeld = true;
        else if (!driver.empty())
            return {};
    }
    return kernelHeld ? KERNEL_FTDI_DRIVER : USB_FTDI_LIBRARY;
}

// What the kernel tells of a USB device in its uevent file, read at once: its ids
// ("PRODUCT=403/6001/600", hexadecimal) and its node's bus and device numbers ("BUSNUM=001",
// "DEVNUM=005"), which would otherwise take four attribute files.
struct UsbDeviceEvent {
    unsigned long vendor = 0, product = 0;
    int bus = -1, number = -1;
};

int DecimalField(const std::string& text)
{
    if (text.empty() || text.size() > 3)
        return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

UsbDeviceEvent ParseDeviceEvent(const std::string& text)
{
    UsbDeviceEvent event;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "PRODUCT") {
            char* rest = nullptr;
            event.vendor = std::strtoul(value.c_str(), &rest, 16);
            event.product = *rest == '/' ? std::strtoul(rest + 1, nullptr, 16) : 0;
        } else if (key == "BUSNUM") {
            event.bus = DecimalField(value);
        } else if (key == "DEVNUM") {
            event.number = DecimalField(value);
        }
    }
    return event;
}

// The device's node under /dev/bus/usb, by its bus and device numbers.
bool NodeReadableAndWritable(const std::string& root, const UsbDeviceEvent& event)
{
    if (event.bus < 0 || event.number < 0)
        return false;
    char node[48];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", event.bus, event.number);
    return access((root + node).c_str(), R_OK | W_OK) == 0;
}

}  // namespace

bool CheckFtdiDeviceNode(const std::string& root, std::string& dateAndVersion)
{
    dateAndVersion.clear();
    const DeviceFolder devices(root + "/sys/bus/usb/devices");
    const unsigned long vendor = std::strtoul(FTDI_VENDOR_ID, nullptr, 16);
    const unsigned long product = std::strtoul(FTDI_PRODUCT_ID, nullptr, 16);
    std::vector<std::pair<std::string, UsbDeviceEvent>> matching;
    for (const std::string& name : devices.Names()) {
        // Interfaces ("1-1:1.0") are listed beside their devices.
        if (name.find(':') != std::string::npos)
            continue;
        const UsbDeviceEvent event = ParseDeviceEvent(devices.Text(name + "/uevent"));
        if (event.vendor == vendor && event.product == product)
            matching.emplace_back(name, event);
    }
    // "1 matching device(s) found": none, or two that could be mistaken one for the other, fail.
    if (matching.size() != 1)
        return false;
    const std::string driver = ConverterDriver(devices, matching.front().first);
    if (driver.empty() || !NodeReadableAndWritable(root, matching.front().second))
        return false;
    dateAndVersion = "    " + driver + "    /    " + KernelRelease(root) + "\n";
    return true;
}

std::string KernelRelease(const std::string& root)
{
    if (!root.empty())
        if (std::string release = Attribute(root + "/proc/sys/kernel/osrelease"); !release.empty())
            return release;
    // The running kernel's release cannot change while the program runs.
    static const std::string running = [] {
        struct utsname system {};
        return uname(&system) == 0 ? std::string(system.release) : std::string();
    }();
    return running;
}

bool KernelHasFtdiDriver(const std::string& root)
{
    if (IsFolder(root + "/sys/module/" + KERNEL_FTDI_DRIVER))
        return true;
    const std::string release = KernelRelease(root);
    if (release.empty())
        return false;
    for (const char* base : {"/lib/modules/", "/usr/lib/modules/"}) {
        std::ifstream in(root + base + release + "/modules.builtin");
        std::string line;
        while (std::getline(in, line))
            if (line.size() >= 12 && line.compare(line.size() - 12, 12, "/ftdi_sio.ko") == 0)
                return true;
    }
    return false;
}

std::string FourPartVersion(const std::string& release)
{
    if (release.empty() || !std::isdigit(static_cast<unsigned char>(release[0])))
        return {};
    unsigned long parts[4] = {0, 0, 0, 0};
    std::size_t at = 0;
    for (int part = 0; part < 4 && at < release.size(); ++part) {
        while (at < release.size() && !std::isdigit(static_cast<unsigned char>(release[at])))
            ++at;
        std::size_t start = at;
        while (at < release.size() && std::isdigit(static_cast<unsigned char>(release[at])) && at - start < 9)
            parts[part] = parts[part] * 10 + static_cast<unsigned long>(release[at++] - '0');
        while (at < release.size() && std::isdigit(static_cast<unsigned char>(release[at])))
            ++at;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

}  // namespace plugprobe
