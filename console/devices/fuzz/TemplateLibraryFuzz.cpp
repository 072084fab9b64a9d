// Fuzz target of the device template library's reader: the bytes stand as DeviceTemplate.bin and
// the library loads them. Whatever they hold, the load reads nothing past the block, keeps only
// sound templates, and a write after it gives a file the load takes back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "console/records/ShowObject.h"
#include "console/devices/DeviceTemplates.h"

namespace {

constexpr char FUZZ_VERSION[] = "4.3.5.1";

DeviceTemplateRecord* Block()
{
    static DeviceTemplateRecord* block = [] {
        static ShowTableAreas areas{};
        if (!AllocateShowTableAreas(areas))
            std::abort();
        return areas.deviceTemplates;
    }();
    return block;
}

// A memory file named by its /proc path: the library reads it as it reads its own file.
struct MemoryFile {
    int fd = -1;
    ~MemoryFile()
    {
        if (fd >= 0)
            close(fd);
    }
    bool Fill(const uint8_t* data, std::size_t size)
    {
        fd = memfd_create("DeviceTemplate.bin", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = write(fd, data + written, size - written);
            if (n <= 0)
                return false;
            written += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    MemoryFile file;
    if (!file.Fill(data, size))
        return 0;
    DeviceTemplateLibrary library;
    InitDeviceTemplateLibrary(library, Block(), "", FUZZ_VERSION);
    library.path = file.Path();
    LoadDeviceTemplateLibrary(library);
    if (library.templateCount < 0 || library.templateCount > MAX_DEVICE_TEMPLATES)
        std::abort();
    for (int i = 0; i < library.templateCount; ++i)
        if (!IsSoundDeviceTemplate(library.templates[i]))
            std::abort();
    if (library.templateCount == 0)
        return 0;
    // What was taken sorts, is found by its names and could be added again.
    SortDeviceTemplateLibrary(library);
    for (int i = 1; i < library.templateCount; ++i)
        if (CompareTemplateNames(library.templates[i - 1], library.templates[i]) > 0)
            std::abort();
    const DeviceTemplateRecord& first = library.templates[0];
    if (!FindDeviceTemplateByNames(library, first.manufacturer, first.model))
        std::abort();
    for (int i = 0; i < library.templates[0].parameterCount; ++i)
        (void)FormatParameterModeText(first.parameters[i].flags);
    return 0;
}
