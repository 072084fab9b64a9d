/*
 * Turns logged FTDI calls into text lines and back. A line has six fields separated by spaces, and
 * an empty argument or data list is written as "-" so that the field count holds. Reading goes
 * from the whole file to lines, then fields, then numbers and hex bytes, and the first part that
 * does not parse fails the whole read.
 */
#include "engines/ftdi/FtdiCallLog.h"

#include "platform/TextCodec.h"

#include <charconv>
#include <ctime>
#include <fstream>

namespace ftdi {
namespace {

// The fields are views into line, so the text behind it must outlive them. Runs of spaces count as
// one separator, so an empty field cannot be represented.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t next = line.find(' ', pos);
        if (next == std::string_view::npos)
            next = line.size();
        if (next > pos)
            fields.push_back(line.substr(pos, next - pos));
        pos = next + 1;
    }
    return fields;
}

// The whole text must be consumed: "12x", an empty text and a number too large for T are refused.
template <class T> bool ParseInteger(std::string_view text, T& value)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseArgs(std::string_view text, std::vector<int64_t>& args)
{
    args.clear();
    if (text == "-")
        return true;
    size_t pos = 0;
    // The <= lets a trailing comma be caught: for "1," the second round starts at pos 2, the size,
    // and fails on the empty piece.
    while (pos <= text.size()) {
        size_t next = text.find(',', pos);
        if (next == std::string_view::npos)
            next = text.size();
        int64_t value = 0;
        if (!ParseInteger(text.substr(pos, next - pos), value))
            return false;
        args.push_back(value);
        pos = next + 1;
    }
    return true;
}

bool ParseData(std::string_view text, std::vector<uint8_t>& data)
{
    if (text == "-") {
        data.clear();
        return true;
    }
    return platform::ParseHexBytes(text, data);
}

}  // namespace

uint64_t MonotonicNowNs()
{
    // The monotonic clock is not set back when the wall clock is changed, so differences between
    // stamps stay meaningful.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(now.tv_nsec);
}

std::string FormatFtdiLogLine(const FtdiLoggedCall& entry)
{
    std::string line = std::to_string(entry.monotonicNs) + ' ' + std::to_string(entry.pid) + ' ' + entry.call + ' ' +
                       std::to_string(static_cast<int32_t>(entry.status)) + ' ';
    if (entry.args.empty()) {
        line += '-';
    } else {
        for (size_t i = 0; i < entry.args.size(); ++i) {
            if (i)
                line += ',';
            line += std::to_string(entry.args[i]);
        }
    }
    line += ' ';
    if (entry.data.empty()) {
        line += '-';
    } else {
        platform::AppendHexBytes(line, entry.data.data(), entry.data.size());
    }
    line += '\n';
    return line;
}

// On failure entry may already be partly overwritten, so use it only after true. The status number
// is not checked against the named values.
bool ParseFtdiLogLine(std::string_view line, FtdiLoggedCall& entry)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    auto fields = SplitFields(line);
    if (fields.size() != 6)
        return false;
    int32_t status = 0;
    if (!ParseInteger(fields[0], entry.monotonicNs) || !ParseInteger(fields[1], entry.pid) ||
        !ParseInteger(fields[3], status))
        return false;
    entry.call = std::string(fields[2]);
    entry.status = static_cast<FtdiStatus>(status);
    return ParseArgs(fields[4], entry.args) && ParseData(fields[5], entry.data);
}

bool ReadFtdiCallLog(const std::string& path, std::vector<FtdiLoggedCall>& calls, std::string* error)
{
    calls.clear();
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot open FTDI call log " + path;
        return false;
    }
    std::string line;
    size_t lineNumber = 0;
    // Empty lines are skipped but still counted, so the number in the error matches the file.
    // After a bad line, calls keeps the entries read before it.
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty())
            continue;
        FtdiLoggedCall entry;
        if (!ParseFtdiLogLine(line, entry)) {
            if (error)
                *error = path + ":" + std::to_string(lineNumber) + ": not an FTDI call log line";
            return false;
        }
        calls.push_back(std::move(entry));
    }
    return true;
}

}  // namespace ftdi
