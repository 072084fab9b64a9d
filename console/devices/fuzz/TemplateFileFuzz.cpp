// Fuzz target of the template file readers: the bytes stand as a .dvt file and as a .pac's
// identification file. A .dvt the reader takes is imported into a library that already holds its
// names; whatever it holds, only sound templates enter, the prompt is asked only for sound ones
// and the import ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "console/devices/DeviceTemplateFiles.h"
#include "console/records/ShowObject.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    (void)CheckPackedTemplateIdFile(data, size, FUZZ_VERSION);
    static DeviceTemplateRecord working;
    if (!ParseDeviceTemplateFile(data, size, FUZZ_VERSION, working))
        return 0;
    DeviceTemplateLibrary library;
    InitDeviceTemplateLibrary(library, Block(), "", FUZZ_VERSION);
    const bool sound = IsSoundDeviceTemplate(working);
    if (sound && AddDeviceTemplate(library, working) != 1)
        std::abort();
    int asked = 0;
    const TemplateRenamePrompt prompt = [&](const char*, const char* message, char* name, std::size_t size) {
        if (!sound || std::strlen(message) >= 80 || std::strlen(name) >= size)
            std::abort();
        std::snprintf(name, size, "Renamed %d", asked++);
        return asked < 8;
    };
    const int result = ImportDeviceTemplateRecord(library, working, prompt);
    if (result != (sound ? 1 : 0) || library.templateCount != (sound ? 2 : 0))
        std::abort();
    for (int i = 0; i < library.templateCount; ++i)
        if (!IsSoundDeviceTemplate(library.templates[i]))
            std::abort();
    return 0;
}
