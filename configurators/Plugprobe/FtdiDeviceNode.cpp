#include "configurators/Plugprobe/FtdiDeviceNode.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <vector>

namespace plugprobe {

namespace {

// A sysfs attribute's first line, without its line end; empty when unreadable. One open and one
// read: the check reads a dozen of these each round.
std::string Attribute(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    std::string line(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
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

std::vector<std::string> Entries(const std::string& folder)
{
    // Through the path, not a descriptor: a test bed's preload redirects the paths under /sys.
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir))
        if (std::string name = entry->d_name; name != "." && name != "..")
            names.push_back(name);
    closedir(dir);
    return names;
}

// The driver holding a sysfs device: the last part of its driver link; empty when none.
std::string DriverOf(const std::string& device)
{
    char target[PATH_MAX];
    const ssize_t length = readlink((device + "/driver").c_str(), target, sizeof target - 1);
    if (length <= 0)
        return {};
    std::string link(target, static_cast<std::size_t>(length));
    return link.substr(link.rfind('/') + 1);
}

// The driver the converter's interfaces have: ftdi_sio, or libftdi1 when none holds them; empty
// when another driver holds one of them.
std::string ConverterDriver(const std::string& device, const std::string& name)
{
    bool kernelHeld = false;
    for (const std::string& entry : Entries(device)) {
        if (entry.rfind(name + ":", 0) != 0)
            continue;
        const std::string driver = DriverOf(device + "/" + entry);
        if (driver == KERNEL_FTDI_DRIVER)
            kernelHeld = true;
        else if (!driver.empty())
            return {};
    }
    return kernelHeld ? KERNEL_FTDI_DRIVER : USB_FTDI_LIBRARY;
}

bool NumberAttribute(const std::string& path, int& value)
{
    const std::string text = Attribute(path);
    if (text.empty() || text.size() > 3)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The device's node under /dev/bus/usb, by its bus and device numbers.
bool NodeReadableAndWritable(const std::string& root, const std::string& device)
{
    int bus = 0, number = 0;
    if (!NumberAttribute(device + "/busnum", bus) || !NumberAttribute(device + "/devnum", number))
        return false;
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, number);
    return access((root + node).c_str(), R_OK | W_OK) == 0;
}

}  // namespace

bool CheckFtdiDeviceNode(const std::string& root, std::string& dateAndVersion)
{
    dateAndVersion.clear();
    const std::string devices = root + "/sys/bus/usb/devices";
    std::vector<std::string> matching;
    for (const std::string& name : Entries(devices)) {
        // Interfaces ("1-1:1.0") are listed beside their devices.
        if (name.find(':') != std::string::npos)
            continue;
        const std::string device = devices + "/" + name;
        if (Attribute(device + "/idVendor") == FTDI_VENDOR_ID && Attribute(device + "/idProduct") == FTDI_PRODUCT_ID)
            matching.push_back(name);
    }
    // "1 matching device(s) found": none, or two that could be mistaken one for the other, fail.
    if (matching.size() != 1)
        return false;
    const std::string device = devices + "/" + matching.front();
    const std::string driver = ConverterDriver(device, matching.front());
    if (driver.empty() || !NodeReadableAndWritable(root, device))
        return false;
    dateAndVersion = "    " + driver + "    /    " + KernelRelease(root) + "\n";
    return true;
}

std::string KernelRelease(const std::string& root)
{
    if (!root.empty())
        if (std::string release = Attribute(root + "/proc/sys/kernel/osrelease"); !release.empty())
            return release;
    struct utsname system {};
    return uname(&system) == 0 ? system.release : std::string();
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
