#include "platform/LocalTimeText.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>

#include "platform/TextCodec.h"

namespace platform {

namespace {

// Text in the character set of the locale's time texts made Windows-1252 ('?' for what it lacks);
// empty when the set is unknown or the text is not in it.
std::string ToCp1252(const std::string& text, locale_t locale)
{
    const char* codeset = nl_langinfo_l(_NL_TIME_CODESET, locale);
    if (!codeset || std::strcmp(codeset, "UTF-8") == 0)
        return Utf8ToCp1252(text);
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
    return Utf8ToCp1252(utf8);
}

// The time formatted in the locale and made Windows-1252; the fallback form when the locale gives
// nothing.
std::string Formatted(const std::tm& tm, locale_t locale, const std::string& format, const char* fallback)
{
    if (locale && !format.empty()) {
        char formatted[512];
        const std::size_t length = strftime_l(formatted, sizeof formatted, format.c_str(), &tm, locale);
        if (length > 0) {
            std::string text = ToCp1252(std::string(formatted, length), locale);
            if (!text.empty())
                return text;
        }
    }
    char plain[32];
    return std::string(plain, std::strftime(plain, sizeof plain, fallback, &tm));
}

}  // namespace

UserTimeLocale::UserTimeLocale() : m_locale(newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr)))
{
}

UserTimeLocale::~UserTimeLocale()
{
    if (m_locale)
        freelocale(m_locale);
}

std::string TwentyFourHourTimeFormat(std::string format, bool keepSeconds)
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
    if (!keepSeconds)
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

std::string UserDateText(const std::tm& tm)
{
    const UserTimeLocale locale;
    const char* form = locale.Get() ? nl_langinfo_l(D_FMT, locale.Get()) : nullptr;
    return Formatted(tm, locale.Get(), form ? form : "", "%Y-%m-%d");
}

std::string UserLongDateText(const std::tm& tm)
{
    // The locales give no long date form of their own (D_FMT is the short one): the form the show
    // dialogs use, its names in the user's language.
    const UserTimeLocale locale;
    return Formatted(tm, locale.Get(), "%A %-d %B %Y", "%A %d %B %Y");
}

std::string UserTimeText(const std::tm& tm, bool keepSeconds)
{
    const UserTimeLocale locale;
    const char* form = locale.Get() ? nl_langinfo_l(T_FMT, locale.Get()) : nullptr;
    return Formatted(tm, locale.Get(), form ? TwentyFourHourTimeFormat(form, keepSeconds) : "",
                     keepSeconds ? "%H:%M:%S" : "%H:%M");
}

}  // namespace platform
