// The library's exports: the size functions answer from the template table, the body functions
// through LoadTemplateText, and the private header from the clock and the user's LC_TIME.
#include "cuetext/Cueforge.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <ctime>
#include <string>

#include "cuetext/CueforgeTable.h"
#include "cuetext/TemplateText.h"
#include "platform/TextCodec.h"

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

// The user's LC_TIME, as the environment names it; freed with the object.
class UserTimeLocale {
public:
    UserTimeLocale() : m_locale(newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr))) {}
    ~UserTimeLocale()
    {
        if (m_locale)
            freelocale(m_locale);
    }
    UserTimeLocale(const UserTimeLocale&) = delete;
    UserTimeLocale& operator=(const UserTimeLocale&) = delete;
    locale_t Get() const { return m_locale; }

private:
    locale_t m_locale;
};

// The locale's time form in 24 hours and without seconds: %r, %T and %R spelled out, 12-hour
// fields made 24-hour, the AM/PM field dropped, and seconds dropped with the separator before them.
std::string TimeFormatWithoutSeconds(std::string format)
{
    const auto replaceAll = [&format](const std::string& from, const std::string& to) {
        for (std::size_t at = format.find(from); at != std::string::npos; at = format.find(from, at + to.size()))
            format.replace(at, from.size(), to);
    };
    replaceAll("%r", "%I:%M:%S %p");
    replaceAll("%T", "%H:%M:%S");
    replaceAll("%R", "%H:%M");
    replaceAll("%I", "%H");
    replaceAll("%l", "%k");
    replaceAll("%p", "");
    replaceAll("%P", "");
    for (std::size_t at = format.find("%S"); at != std::string::npos; at = format.find("%S")) {
        std::size_t from = at;
        while (from > 0 && format[from - 1] != 'M' && format[from - 1] != 'H' && format[from - 1] != 'k')
            --from;  // the separator before the seconds
        format.erase(from, at + 2 - from);
    }
    while (!format.empty() && format.back() == ' ')
        format.pop_back();
    while (!format.empty() && format.front() == ' ')
        format.erase(0, 1);
    return format;
}

// Text in the character set of the locale's time texts made Windows-1252 ('?' for what it lacks);
// empty when the set is unknown or the text is not in it.
std::string ToCp1252(const std::string& text, locale_t locale)
{
    const char* codeset = nl_langinfo_l(_NL_TIME_CODESET, locale);
    if (!codeset || std::strcmp(codeset, "UTF-8") == 0)
        return platform::Utf8ToCp1252(text);
    iconv_t convert = iconv_open("UTF-8", codeset);
    if (convert == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string utf8(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = utf8.data();
    std::size_t outLeft = utf8.size();
    const bool whole = iconv(convert, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(convert);
    if (!whole)
        return {};
    utf8.resize(utf8.size() - outLeft);
    return platform::Utf8ToCp1252(utf8);
}

// One field of the header: the time formatted in the locale, made Windows-1252 and cut to the
// field's bytes; the fallback form when the locale gives nothing.
std::string HeaderField(const std::tm& now, locale_t locale, const std::string& format, const char* fallback)
{
    std::string text;
    if (locale && !format.empty()) {
        char formatted[512];
        const std::size_t length = strftime_l(formatted, sizeof formatted, format.c_str(), &now, locale);
        if (length > 0)
            text = ToCp1252(std::string(formatted, length), locale);
    }
    if (text.empty()) {
        char plain[32];
        text.assign(plain, std::strftime(plain, sizeof plain, fallback, &now));
    }
    if (text.size() > static_cast<std::size_t>(CUEFORGE_HEADER_FIELD_MAX))
        text.resize(CUEFORGE_HEADER_FIELD_MAX);  // one byte is one character in Windows-1252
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
    const UserTimeLocale locale;
    const char* dateFormat = locale.Get() ? nl_langinfo_l(D_FMT, locale.Get()) : nullptr;
    const char* timeFormat = locale.Get() ? nl_langinfo_l(T_FMT, locale.Get()) : nullptr;
    std::string header = CUEFORGE_HEADER_START;
    header += HeaderField(now, locale.Get(), dateFormat ? dateFormat : "", "%Y-%m-%d");
    header += " - ";
    header += HeaderField(now, locale.Get(), timeFormat ? TimeFormatWithoutSeconds(timeFormat) : "", "%H:%M");
    header += "\r\n\r\n";
    std::memcpy(buffer, header.c_str(), header.size() + 1);  // at most 127 bytes and the NUL
    return static_cast<int>(header.size());
}

}  // extern "C"
