// The library's exports: the size functions answer from the template table, the body functions
// through LoadTemplateText, and the private header from the clock and the user's LC_TIME.
#include "cuetext/Cueforge.h"

#include <cstring>
#include <ctime>
#include <string>

#include "cuetext/CueforgeTable.h"
#include "cuetext/TemplateText.h"
#include "platform/LocalTimeText.h"

namespace cueforge {

TemplateText LoadTemplateText(int resource)
{
    for (int i = 0; i < TEMPLATE_RESOURCE_COUNT; ++i)
        if (TEMPLATE_RESOURCES[i].resource == resource)
            return {TEMPLATE_RESOURCES[i].data, TEMPLATE_RESOURCES[i].size};
    return {};
}

namespace {

int TextSize(int dialect, int code)
{
    const TemplateRow* row = FindTemplateRow(dialect, code);
    return row ? row->size : -1;
}

const char* TextBody(int dialect, int code)
{
    const TemplateRow* row = FindTemplateRow(dialect, code);
    if (!row || row->resource == 0)
        return nullptr;
    return LoadTemplateText(row->resource).data;
}

// One field of the header, cut to the field's bytes (one byte is one character in Windows-1252).
std::string HeaderField(std::string text)
{
    if (text.size() > static_cast<std::size_t>(CUEFORGE_HEADER_FIELD_MAX))
        text.resize(CUEFORGE_HEADER_FIELD_MAX);
    return text;
}

}  // namespace
}  // namespace cueforge

using namespace cueforge;

extern "C" {

int CFRG_STANDARDASC_GetTextSize(int code)
{
    return TextSize(DIALECT_STANDARD, code);
}

const char* CFRG_STANDARDASC_GetTextBody(int code)
{
    return TextBody(DIALECT_STANDARD, code);
}

int CFRG_AVABPRESTO_GetTextSize(int code)
{
    return TextSize(DIALECT_AVAB_PRESTO, code);
}

const char* CFRG_AVABPRESTO_GetTextBody(int code)
{
    return TextBody(DIALECT_AVAB_PRESTO, code);
}

int CFRG_AVABCONGO_GetTextSize(int code)
{
    return TextSize(DIALECT_AVAB_CONGO, code);
}

const char* CFRG_AVABCONGO_GetTextBody(int code)
{
    return TextBody(DIALECT_AVAB_CONGO, code);
}

int CFRG_GetPrivateHeader(char* buffer)
{
    if (!buffer)
        return 0;
    const std::time_t clock = std::time(nullptr);
    std::tm now{};
    localtime_r(&clock, &now);
    std::string header = CUEFORGE_HEADER_START;
    header += HeaderField(platform::UserDateText(now));
    header += " - ";
    header += HeaderField(platform::UserTimeText(now, false));
    header += "\r\n\r\n";
    std::memcpy(buffer, header.c_str(), header.size() + 1);  // at most 127 bytes and the NUL
    return static_cast<int>(header.size());
}

}  // extern "C"
