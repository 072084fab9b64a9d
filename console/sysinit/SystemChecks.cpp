/*
 * Decides whether the computer meets the program's minimum requirements. Each Check function asks
 * a replaceable probe for figures and compares them with limits, returning 1 for a pass and 0 for
 * a failure. An optional figure that the probe leaves unset does not fail a check; only a known
 * figure on the wrong side of its limit does. The probes live in one process-wide set, which
 * SetSystemProbes and ResetSystemProbes replace. CheckMultimediaTimers also keeps a timer period
 * that ReleaseMultimediaTimers has to end before the check can succeed again with the machine's
 * probes.
 */
#include "console/sysinit/SystemChecks.h"

#include <sys/statvfs.h>
#include <sys/timerfd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <wx/display.h>
#include <wx/gdicmn.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <string_view>

#include "platform/UserFolders.h"

namespace {

// Line ends are stripped only at the back. The cpuinfo key "model name\t" becomes "model name",
// which is what makes the comparison in CpuInfoValue work.
std::string Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The value of the first "key : value" line of /proc/cpuinfo with that key.
std::optional<std::string> CpuInfoValue(std::string_view key)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // Only the first colon separates key and value, so a value may contain colons itself.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        if (Trimmed(std::string_view(line).substr(0, colon)) == key)
            return Trimmed(std::string_view(line).substr(colon + 1));
    }
    return std::nullopt;
}

// Takes the leading number and ignores what follows it. A file that is missing, empty or does not
// start with a number gives no value.
std::optional<uint64_t> ReadNumberFile(const char* path)
{
    std::ifstream in(path);
    uint64_t value = 0;
    if (in >> value)
        return value;
    return std::nullopt;
}

ProcessorFigures MachineProcessor()
{
    ProcessorFigures figures;
    figures.name = CpuInfoValue("model name");
    // This file counts in kHz, so 3600000 becomes 3600 MHz. It is preferred because it gives the
    // highest speed, while the cpuinfo figure used otherwise may be the momentary speed of an
    // idling core.
    if (auto khz = ReadNumberFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"))
        figures.mhz = static_cast<uint32_t>(*khz / 1000);
    else if (auto mhz = CpuInfoValue("cpu MHz")) {
        // strtod returns 0 for text that is not a number, and the test below then leaves the speed
        // unset instead of reporting 0 MHz, which would fail CheckProcessor.
        double value = std::strtod(mhz->c_str(), nullptr);
        if (value > 0)
            figures.mhz = static_cast<uint32_t>(value);
    }
    return figures;
}

MemoryFigures MachineMemory()
{
    MemoryFigures figures;
    std::ifstream in("/proc/meminfo");
    std::string key, unit;
    uint64_t value = 0;
    while (in >> key >> value) {
        // Consumes the rest of the line, " kB" or nothing, so that the next read starts at a key.
        // Lines without a unit would otherwise throw the key and value pairs out of step.
        std::getline(in, unit);
        if (key == "MemTotal:")
            figures.totalBytes = value * 1024;
        else if (key == "MemAvailable:")
            figures.availableBytes = value * 1024;
    }
    return figures;
}

DiskFigures MachineDisk()
{
    DiskFigures figures;
    struct statvfs st {};
    // Measures the file system of the current working directory, so the result depends on where
    // the process was started or has moved to.
    if (statvfs(".", &st) != 0)
        return figures;
    // Block counts are in units of f_frsize; f_bsize steps in only when that is zero. With a unit
    // of 4096, 1000 available blocks are 4096000 bytes.
    const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    // f_bavail leaves out the blocks reserved for privileged users, which f_bfree includes, so
    // this figure can be lower than totalFreeBytes.
    figures.freeToCallerBytes = static_cast<uint64_t>(st.f_bavail) * unit;
    figures.totalBytes = static_cast<uint64_t>(st.f_blocks) * unit;
    figures.totalFreeBytes = static_cast<uint64_t>(st.f_bfree) * unit;
    return figures;
}

// The X server the toolkit runs on, for the keyboard, pointer and visual.
class XConnection {
public:
    // Opens a connection of its own to the display named by the environment. Without a reachable
    // server the pointer is null, so users must test get() first.
    XConnection() : m_display(XOpenDisplay(nullptr)) {}
    ~XConnection()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    // A copy would close the same display a second time in its destructor.
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    Display* get() const { return m_display; }

private:
    Display* m_display;
};

ScreenFigures MachineScreen()
{
    ScreenFigures figures;
    if (wxDisplay::GetCount() > 0) {
        const wxRect primary = wxDisplay(0u).GetGeometry();
        figures.width = primary.width;
        figures.height = primary.height;
        figures.bitsPerPixel = wxDisplayDepth();
    }
    // Size and depth come from the toolkit, the colour class from the X server. Without a server
    // trueColour keeps its initial state.
    XConnection x;
    if (x.get()) {
        Visual* visual = DefaultVisual(x.get(), DefaultScreen(x.get()));
        XVisualInfo pattern{};
        pattern.visualid = XVisualIDFromVisual(visual);
        int count = 0;
        if (XVisualInfo* info = XGetVisualInfo(x.get(), VisualIDMask, &pattern, &count)) {
            if (count > 0)
                figures.trueColour = info[0].c_class == TrueColor || info[0].c_class == DirectColor;
            XFree(info);
        }
    }
    return figures;
}

KeyboardFigures MachineKeyboard()
{
    KeyboardFigures figures;
    XConnection x;
    if (!x.get())
        return figures;  // nothing the machine can tell
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(x.get(), &minCode, &maxCode);
    int perCode = 0;
    // The result is one flat array with perCode symbols for each key code. Codes 8 to 255 with 7
    // symbols each, for instance, give 248 * 7 = 1736 entries to walk through.
    KeySym* map = XGetKeyboardMapping(x.get(), static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (map) {
        // A set, because the same function key can appear at several shift levels of one key code
        // and must count once.
        std::set<KeySym> functionKeys;
        bool letters = false;
        for (int i = 0; i < (maxCode - minCode + 1) * perCode; ++i) {
            if (map[i] >= XK_F1 && map[i] <= XK_F35)
                functionKeys.insert(map[i]);
            if (map[i] == XK_a || map[i] == XK_A)
                letters = true;
        }
        XFree(map);
        figures.functionKeys = static_cast<int>(functionKeys.size());
        // A core keyboard with a full letter block stands for the enhanced keyboard.
        figures.type = letters ? 4 : 0;
    }
    char keys[32];
    figures.stateReadable = XQueryKeymap(x.get(), keys) != 0;
    return figures;
}

std::optional<int> MachineMouseButtons()
{
    XConnection x;
    if (!x.get())
        return std::nullopt;
    unsigned char map[256];
    // The return value is the number of buttons, not a status. 256 entries are enough for the
    // whole map, as X numbers buttons in one byte.
    return XGetPointerMapping(x.get(), map, sizeof map);
}

TimerFigures MachineTimer()
{
    TimerFigures figures;
    // Created only to learn whether the system grants such a timer, and closed again at once.
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    figures.available = fd >= 0;
    if (fd >= 0)
        close(fd);
    struct timespec resolution {};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) == 0) {
        const int64_t ns = static_cast<int64_t>(resolution.tv_sec) * 1000000000 + resolution.tv_nsec;
        // Rounds up to whole milliseconds with a floor of 1: a resolution of 1 ns gives 1, and
        // 4000000 ns gives 4.
        figures.minPeriodMs = static_cast<int>(std::max<int64_t>(1, (ns + 999999) / 1000000));
    }
    figures.maxPeriodMs = 1000000;  // a timer's period has no practical upper bound
    return figures;
}

// The period begun: one timer armed at the period and read back, kept until the release.
int g_periodTimer = -1;

bool MachineBeginTimerPeriod(int periodMs)
{
    // Only one period can be held at a time, so a second begin without an end is refused.
    if (g_periodTimer >= 0 || periodMs <= 0)
        return false;
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0)
        return false;
    struct itimerspec period {};
    // The nanosecond part must stay below one second, so a period of 1000 ms or more is rejected
    // by timerfd_settime and ends in false. A period of 5 ms becomes 5000000.
    period.it_interval.tv_nsec = static_cast<long>(periodMs) * 1000000;
    // The first expiry must be non-zero too, because a zero it_value would disarm the timer
    // instead of starting it.
    period.it_value = period.it_interval;
    struct itimerspec seen {};
    const bool kept = timerfd_settime(fd, 0, &period, nullptr) == 0 && timerfd_gettime(fd, &seen) == 0 &&
                      seen.it_interval.tv_sec == 0 && seen.it_interval.tv_nsec == period.it_interval.tv_nsec;
    struct itimerspec off {};
    // Stops the timer once the period has been confirmed. From here on the open descriptor alone
    // marks the period as begun.
    timerfd_settime(fd, 0, &off, nullptr);
    if (!kept) {
        close(fd);
        return false;
    }
    g_periodTimer = fd;
    return true;
}

bool MachineEndTimerPeriod(int periodMs)
{
    // Refuses when nothing was begun or when the period differs from the one CheckMultimediaTimers
    // uses.
    if (g_periodTimer < 0 || periodMs != SYSTEM_TIMER_RESOLUTION_MS)
        return false;
    const int fd = g_periodTimer;
    // Cleared before the close, so a new period can be begun even if close reports an error.
    g_periodTimer = -1;
    return close(fd) == 0;
}

std::optional<std::string> MachineKernelRelease()
{
    struct utsname name {};
    if (uname(&name) != 0)
        return std::nullopt;
    return std::string(name.release);
}

SystemProbes& Probes()
{
    // Built on first use, which avoids any dependence on the order in which static objects are
    // initialised. The reference lets the set be replaced in place.
    static SystemProbes probes = MachineProbes();
    return probes;
}

}  // namespace

SystemProbes MachineProbes()
{
    SystemProbes probes;
    probes.processor = MachineProcessor;
    probes.memory = MachineMemory;
    probes.disk = MachineDisk;
    probes.screen = MachineScreen;
    probes.keyboard = MachineKeyboard;
    probes.mouseButtons = MachineMouseButtons;
    probes.timer = MachineTimer;
    probes.beginTimerPeriod = MachineBeginTimerPeriod;
    probes.endTimerPeriod = MachineEndTimerPeriod;
    probes.kernelRelease = MachineKernelRelease;
    probes.documentsFolder = platform::UserDocumentsFolder;
    return probes;
}

const SystemProbes& CurrentSystemProbes()
{
    return Probes();
}

void SetSystemProbes(const SystemProbes& probes)
{
    // Starts from the machine's probes, not the current ones, so replacements from an earlier call
    // do not survive. A probe left empty in the argument falls back to the machine's.
    SystemProbes merged = MachineProbes();
    auto take = [](auto& into, const auto& from) {
        if (from)
            into = from;
    };
    take(merged.processor, probes.processor);
    take(merged.memory, probes.memory);
    take(merged.disk, probes.disk);
    take(merged.screen, probes.screen);
    take(merged.keyboard, probes.keyboard);
    take(merged.mouseButtons, probes.mouseButtons);
    take(merged.timer, probes.timer);
    take(merged.beginTimerPeriod, probes.beginTimerPeriod);
    take(merged.endTimerPeriod, probes.endTimerPeriod);
    take(merged.kernelRelease, probes.kernelRelease);
    take(merged.documentsFolder, probes.documentsFolder);
    Probes() = merged;
}

void ResetSystemProbes()
{
    Probes() = MachineProbes();
}

int CheckProcessor()
{
    const ProcessorFigures figures = Probes().processor();
    // An unknown name passes, but a name that was found and is blank fails.
    if (figures.name && figures.name->empty())
        return 0;
    // The limit itself fails here, as it does for the disk and system version; the memory limits
    // below are inclusive and let an equal value pass.
    if (figures.mhz && *figures.mhz <= MIN_PROCESSOR_MHZ_EXCLUSIVE)
        return 0;
    return 1;
}

int CheckMemorySize()
{
    const MemoryFigures figures = Probes().memory();
    if (figures.totalBytes && *figures.totalBytes < MIN_TOTAL_MEMORY_BYTES)
        return 0;
    if (figures.availableBytes && *figures.availableBytes < MIN_AVAILABLE_MEMORY_BYTES)
        return 0;
    return 1;
}

int CheckDiskFreeSize()
{
    const DiskFigures figures = Probes().disk();
    // All three figures are held to the same limit, so one known figure at or below it is enough
    // to fail.
    for (const std::optional<uint64_t>& bytes : {figures.freeToCallerBytes, figures.totalBytes, figures.totalFreeBytes})
        if (bytes && *bytes <= MIN_DISK_BYTES_EXCLUSIVE)
            return 0;
    return 1;
}

int CheckScreenResolution()
{
    const ScreenFigures figures = Probes().screen();
    if ((figures.width && *figures.width < MIN_SCREEN_WIDTH) || (figures.height && *figures.height < MIN_SCREEN_HEIGHT))
        return 0;
    if (figures.bitsPerPixel && *figures.bitsPerPixel < MIN_SCREEN_BITS)
        return 0;
    // Tells an unknown visual, which passes, from one known not to be true colour, which fails.
    if (figures.trueColour && !*figures.trueColour)
        return 0;
    return 1;
}

int CheckKeyboardType()
{
    const KeyboardFigures figures = Probes().keyboard();
    if (figures.type && *figures.type < MIN_KEYBOARD_TYPE)
        return 0;
    if (figures.functionKeys && *figures.functionKeys < MIN_FUNCTION_KEYS)
        return 0;
    return figures.stateReadable ? 1 : 0;
}

int CheckMouseType()
{
    const std::optional<int> buttons = Probes().mouseButtons();
    return (!buttons || *buttons >= MIN_MOUSE_BUTTONS) ? 1 : 0;
}

int CheckMultimediaTimers()
{
    const TimerFigures figures = Probes().timer();
    if (!figures.available)
        return 0;
    // Stored before the range tests because they and ReleaseMultimediaTimers read it from there.
    // It stays set even when the check then fails.
    SystemInit().TimerResolution = SYSTEM_TIMER_RESOLUTION_MS;
    if (figures.minPeriodMs && *figures.minPeriodMs > SystemInit().TimerResolution)
        return 0;
    if (figures.maxPeriodMs && *figures.maxPeriodMs < SystemInit().TimerResolution)
        return 0;
    // The period stays begun after a pass. With the machine's probes, a repeated check returns 0
    // until ReleaseMultimediaTimers has run.
    return Probes().beginTimerPeriod(SystemInit().TimerResolution) ? 1 : 0;
}

// Ends the period begun by CheckMultimediaTimers and returns 0 when the probe finds none to end.
int ReleaseMultimediaTimers()
{
    return Probes().endTimerPeriod(SystemInit().TimerResolution) ? 1 : 0;
}

// Turns a release such as "6.8.0-45" into 68 by reading the two leading numbers and ignoring the
// rest. Text without a number, a dot and a second number gives no value.
std::optional<int> SystemVersionNumber(const std::string& release)
{
    int major = 0, minor = 0;
    const char* p = release.data();
    const char* end = p + release.size();
    auto [afterMajor, e1] = std::from_chars(p, end, major);
    if (e1 != std::errc() || afterMajor == end || *afterMajor != '.')
        return std::nullopt;
    auto [afterMinor, e2] = std::from_chars(afterMajor + 1, end, minor);
    // from_chars accepts a minus sign, so negative parts are ruled out here. The upper bound on
    // major keeps the multiplication by ten within int.
    if (e2 != std::errc() || major < 0 || minor < 0 || major > 100000)
        return std::nullopt;
    (void)afterMinor;
    // A minor beyond 9 still counts as the next step above its major's own releases.
    return major * 10 + std::min(minor, 9);
}

int CheckSystemVersion()
{
    const std::optional<std::string> release = Probes().kernelRelease();
    if (!release)
        return 1;
    const std::optional<int> number = SystemVersionNumber(*release);
    // A release that could not be parsed passes, like one that could not be read.
    return (!number || *number > MIN_SYSTEM_VERSION_EXCLUSIVE) ? 1 : 0;
}
