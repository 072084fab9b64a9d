#pragma once
// What Plugprobe's tests share (test-only): a umockdev test bed of USB devices as the kernel lists
// them, with the driver links, device nodes and module folder the checks read. The bed's preload
// must be in the process from its start (umockdev-wrapper); Usable() tells whether it is.
#include <umockdev.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace plugprobe::testing {

class FtdiTestBed {
public:
    FtdiTestBed()
    {
        const char* preload = std::getenv("LD_PRELOAD");
        if (preload && std::strstr(preload, "umockdev"))
            m_bed = umockdev_testbed_new();
    }
    ~FtdiTestBed()
    {
        if (m_bed)
            g_object_unref(m_bed);
    }
    FtdiTestBed(const FtdiTestBed&) = delete;
    FtdiTestBed& operator=(const FtdiTestBed&) = delete;

    bool Usable() const { return m_bed != nullptr; }
    // The folder that stands for "/" (its sys and dev).
    std::string Root() const { return umockdev_testbed_get_root_dir(m_bed); }

    // A USB device name ("1-1") with its interface ("1-1:1.0") held by driver ("" none), and its
    // /dev/bus/usb node of mode nodeMode (0: no node).
    void AddDevice(const std::string& name, const char* vendor, const char* product, int bus, int number,
                   const std::string& driver, mode_t nodeMode = 0600)
    {
        char busText[8], numberText[8], node[40];
        std::snprintf(busText, sizeof busText, "%d", bus);
        std::snprintf(numberText, sizeof numberText, "%d", number);
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, number);
        // The uevent properties are the kernel's for a USB device: its ids in hexadecimal without
        // leading zeros, its node's numbers in three digits.
        char productText[32], busProperty[8], numberProperty[8];
        std::snprintf(productText, sizeof productText, "%lx/%lx/600", std::strtoul(vendor, nullptr, 16),
                      std::strtoul(product, nullptr, 16));
        std::snprintf(busProperty, sizeof busProperty, "%03d", bus);
        std::snprintf(numberProperty, sizeof numberProperty, "%03d", number);
        gchar* device = umockdev_testbed_add_device(m_bed, "usb", name.c_str(), nullptr, "idVendor", vendor,
                                                    "idProduct", product, "busnum", busText, "devnum", numberText,
                                                    nullptr, "DEVTYPE", "usb_device", "PRODUCT", productText, "BUSNUM",
                                                    busProperty, "DEVNUM", numberProperty, nullptr);
        const std::string interfaceName = name + ":1.0";
        gchar* interface = umockdev_testbed_add_device(m_bed, "usb", interfaceName.c_str(), device, "bInterfaceNumber",
                                                       "00", nullptr, nullptr);
        namespace fs = std::filesystem;
        if (!driver.empty() && interface) {
            const fs::path drivers = fs::path(Root()) / "sys/bus/usb/drivers" / driver;
            fs::create_directories(drivers);
            fs::create_directory_symlink(drivers, fs::path(Root() + interface) / "driver");
        }
        if (nodeMode != 0) {
            const fs::path path = fs::path(Root() + node);
            fs::create_directories(path.parent_path());
            std::ofstream(path).put('\0');
            ::chmod(path.c_str(), nodeMode);
        }
        g_free(interface);
        g_free(device);
    }

    // The kernel's ftdi_sio as a loaded module.
    void LoadKernelDriver() { std::filesystem::create_directories(Root() + "/sys/module/ftdi_sio"); }

private:
    UMockdevTestbed* m_bed = nullptr;
};

}  // namespace plugprobe::testing
