/*
 * Changes the in-memory template library and a single parameter's sub-function list, and reports
 * refused library commands through the library's message boxes. Renaming runs through replacement,
 * which checks a private copy first and writes the library slot in one step at the end, so a
 * refusal leaves the library as it was. Neither restores the sort order; the re-sort is a separate
 * call that tells where the template landed. The sub-function helpers touch nothing but the record
 * they are given, whose flags also carry the number of the home sub-function.
 */
#include "console/views/devicetemplates/TemplateLibraryEditing.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/LocalTimeText.h"

namespace {

void Warn(const DeviceTemplateLibrary& library, const char* text)
{
    if (library.boxes.warn)
        library.boxes.warn(text);
}

void Error(const DeviceTemplateLibrary& library, const char* text)
{
    if (library.boxes.error)
        library.boxes.error(text);
}

// Overwrites the last byte whatever it held: a 32-byte field filled with 'M' keeps 31 letters,
// while a shorter text is unchanged because its own terminator comes first.
template <std::size_t N> void Terminate(char (&field)[N])
{
    field[N - 1] = 0;
}

void TerminateTexts(DeviceTemplateRecord& t)
{
    Terminate(t.manufacturer);
    Terminate(t.model);
    for (DeviceParameterRecord& p : t.parameters) {
        Terminate(p.name);
        for (auto& name : p.subFunctionNames)
            Terminate(name);
    }
}

// With a null array or a count of 0 no index passes, so callers may index the array once this is
// true.
bool IsLibraryIndex(const DeviceTemplateLibrary& library, int index)
{
    return library.templates && index >= 0 && index < library.templateCount;
}

}  // namespace

int ReplaceDeviceTemplate(DeviceTemplateLibrary& library, int index, const DeviceTemplateRecord& working,
                          int* invalidIndex)
{
    if (working.manufacturer[0] == 0 || working.model[0] == 0 || working.parameterCount == 0) {
        Warn(library, DEVICE_TEMPLATE_BAD_FIELDS);
        return 0;
    }
    // The checks of the library's door: a replaced template is read back by the next start's load,
    // which refuses the whole file for one template it would not have let in.
    auto copy = std::make_unique<DeviceTemplateRecord>(working);
    // Has to come before the check, so that the texts checked are exactly the texts stored;
    // working itself is const and stays as the caller filled it.
    TerminateTexts(*copy);
    if (!CheckDeviceTemplate(library, *copy, invalidIndex))
        return 0;
    // Tested last: a bad template aimed at a bad index reports what is wrong with the template.
    if (!IsLibraryIndex(library, index)) {
        Error(library, DEVICE_TEMPLATE_MODIFY_ERROR);
        return 0;
    }
    std::memcpy(&library.templates[index], copy.get(), sizeof *copy);
    return 1;
}

int RenameDeviceTemplate(DeviceTemplateLibrary& library, int index, DeviceTemplateRecord& working,
                         const char* manufacturer, const char* model, int* invalidIndex)
{
    // Comes before working is touched. Past this test working carries the new names even when the
    // replacement refuses them.
    if (FindDeviceTemplateByNames(library, manufacturer, model)) {
        Warn(library, DEVICE_TEMPLATE_NAME_USED);
        return 0;
    }
    // Zeroing the field and copying at most one byte less than its size leaves a terminator even
    // when a long name is cut.
    std::memset(working.manufacturer, 0, sizeof working.manufacturer);
    std::memset(working.model, 0, sizeof working.model);
    std::strncpy(working.manufacturer, manufacturer, sizeof working.manufacturer - 1);
    std::strncpy(working.model, model, sizeof working.model - 1);
    return ReplaceDeviceTemplate(library, index, working, invalidIndex);
}

int DeleteDeviceTemplate(DeviceTemplateLibrary& library, int index)
{
    if (library.templateCount <= 0 || !IsLibraryIndex(library, index)) {
        Error(library, DEVICE_TEMPLATE_DELETE_ERROR);
        return 0;
    }
    const int last = library.templateCount - 1;
    // Deleting index 0 of 3 gives last = 2 and moves two records; deleting the last one moves
    // none. The ranges overlap, which memmove allows.
    std::memmove(&library.templates[index], &library.templates[index + 1],
                 static_cast<std::size_t>(last - index) * sizeof(DeviceTemplateRecord));
    std::memset(&library.templates[last], 0, sizeof(DeviceTemplateRecord));
    library.templateCount = last;
    return 1;
}

int ResortDeviceTemplateLibrary(DeviceTemplateLibrary& library, int selected)
{
    if (library.templateCount <= 0 || !library.templates)
        return -1;
    const DeviceTemplateRecord* remembered =
        IsLibraryIndex(library, selected) ? &library.templates[selected] : &library.templates[0];
    // Sorting moves the records, so a pointer into the array could show another template
    // afterwards; the comparison needs this copy.
    auto kept = std::make_unique<DeviceTemplateRecord>(*remembered);
    SortDeviceTemplateLibrary(library);
    int found = 0;
    for (int i = 0; i < library.templateCount; ++i)
        if (CompareTemplateNames(library.templates[i], *kept) == 0)
            found = i;
    return found;
}

std::string TemplateLibraryStatusText(const DeviceTemplateLibrary& library)
{
    const SystemTime& t = library.lastWriteTime;
    const SystemTime zero{};
    std::string when;
    if (std::memcmp(&t, &zero, sizeof t) != 0) {
        std::tm tm{};
        // std::tm counts years from 1900 and months from 0: year 2026 and month 12 become 126 and
        // 11.
        tm.tm_year = t.year - 1900;
        tm.tm_mon = t.month - 1;
        tm.tm_mday = t.day;
        tm.tm_wday = t.dayOfWeek;
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        tm.tm_sec = t.second;
        when = platform::UserDateText(tm) + "  @  " + platform::UserTimeText(tm, true);
    }
    char line[256];
    std::snprintf(line, sizeof line, "Local Library Modified :    %s    -    %d devices", when.c_str(),
                  static_cast<int>(library.templateCount));
    return line;
}

int HomeSubFunctionOf(const DeviceParameterRecord& p)
{
    return static_cast<int>(p.flags >> DEVPARAM_HOME_SUBFUNCTION_SHIFT);
}

void SetHomeSubFunction(DeviceParameterRecord& p, int row)
{
    // The row is cut to one byte and the other flags are kept: 0x10A with row 1 becomes
    // 0x0100010A.
    p.flags = (p.flags & DEVPARAM_FLAGS_MASK) | (static_cast<uint32_t>(row & 0xFF) << DEVPARAM_HOME_SUBFUNCTION_SHIFT);
}

int AddSubFunction(DeviceParameterRecord& p)
{
    if (p.subFunctionCount >= DEVICE_MAX_SUBFUNCTIONS)
        return 0;
    const int row = p.subFunctionCount++;
    p.subFunctionValues[row] = 0;
    std::memset(p.subFunctionNames[row], 0, sizeof p.subFunctionNames[row]);
    return 1;
}

void DeleteSubFunction(DeviceParameterRecord& p, int row)
{
    const int count = std::min<int>(p.subFunctionCount, DEVICE_MAX_SUBFUNCTIONS);
    if (row < 0 || row >= count)
        return;
    const int last = count - 1;
    // A value is one byte, so the number of rows moved is also the byte count; the names below
    // need it multiplied by their size.
    std::memmove(&p.subFunctionValues[row], &p.subFunctionValues[row + 1], static_cast<std::size_t>(last - row));
    std::memmove(&p.subFunctionNames[row], &p.subFunctionNames[row + 1],
                 static_cast<std::size_t>(last - row) * sizeof p.subFunctionNames[0]);
    p.subFunctionValues[last] = 0;
    std::memset(p.subFunctionNames[last], 0, sizeof p.subFunctionNames[last]);
    p.subFunctionCount = static_cast<uint8_t>(last);
    // Compared with the new count: of three entries with home 2, any deletion leaves last = 2, and
    // the home goes to 0.
    if (HomeSubFunctionOf(p) >= last)
        SetHomeSubFunction(p, 0);
}
