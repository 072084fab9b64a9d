#pragma once
// What the system tells of the USB-DMX interface, read from sysfs: the FTDI USB serial converter
// (USB id 0403:6001) the kernel lists, the driver of its interface, its device node, and the
// kernel's own FTDI driver. Every path is taken under root ("" is the machine itself), so that a
// test reads a sysfs tree of its own.
#include <string>

namespace plugprobe {

inline constexpr const char* FTDI_VENDOR_ID = "0403";
inline constexpr const char* FTDI_PRODUCT_ID = "6001";
inline constexpr const char* KERNEL_FTDI_DRIVER = "ftdi_sio";
// The driver named for an interface no kernel driver holds: the program reaches it through libusb.
inline constexpr const char* USB_FTDI_LIBRARY = "libftdi1";

// Found when exactly one such converter is attached, its interfaces are held by ftdi_sio or by no
// driver, and its /dev/bus/usb node can be read and written by this user. dateAndVersion is
// cleared, then gets one line per device: four blanks, the driver ("ftdi_sio", or "libftdi1" when
// no driver holds it), "    /    ", the kernel release and a line feed.
bool CheckFtdiDeviceNode(const std::string& root, std::string& dateAndVersion);

// The kernel release (a root of its own may give proc/sys/kernel/osrelease; else the running
// kernel's); empty when unknown.
std::string KernelRelease(const std::string& root);
// Whether the kernel has ftdi_sio, loaded (/sys/module/ftdi_sio) or built in (modules.builtin).
bool KernelHasFtdiDriver(const std::string& root);
// The first four numbers of a kernel release, dotted, missing ones 0 ("6.1.0-18-amd64":
// "6.1.0.18"); empty for a release that does not begin with a number.
std::string FourPartVersion(const std::string& release);

}  // namespace plugprobe
