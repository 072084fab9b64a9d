/*
 * Turns an address and an argument text into a fixed 160-byte OSC packet and back. Building walks
 * the text twice with the same element walker: the first pass collects the type tags and settles
 * whether everything fits, the second writes the values. Nothing but the clearing touches the
 * output before all checks have passed. Decoding finds the tags, then steps through the values
 * they announce.
 */
#include "console/setup/OscPacketBuilder.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
constexpr size_t Pad4(size_t n)
{
    return (n + 3) & ~size_t{3};
}

void PutBigEndian(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

uint32_t GetBigEndian(const uint8_t* at)
{
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

// Calls each(letter, text after the letter) for every "/"-separated element of the argument text.
template <class Each> void ForEachElement(std::string_view arguments, Each each)
{
    size_t start = 0;
    // The last element has no "/" behind it; its end is the text's size, so start becomes size + 1
    // and the loop stops. The text "/i12/f0.5" gives an empty element, which is skipped, then i12
    // and f0.5.
    while (start <= arguments.size()) {
        size_t end = arguments.find('/', start);
        if (end == std::string_view::npos)
            end = arguments.size();
        const std::string_view element = arguments.substr(start, end - start);
        if (!element.empty() && (element[0] == 'i' || element[0] == 'f'))
            each(element[0], element.substr(1));
        start = end + 1;
    }
}

// The number at the start of text, as atoi and atof read it but in the C locale: leading blanks
// and a "+" are skipped, text that is no number gives 0.
template <class T> T LeadingNumber(std::string_view text)
{
    // from_chars accepts neither leading blanks nor a "+", so both are removed first.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T value{};
    // When no number is found, from_chars leaves value at its initial 0. Characters behind a
    // number are ignored, so "12x" gives 12.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return T{};
    return value;
}

// Appends element to out (NUL-terminated within size) only when it fits whole.
bool AppendWhole(char* out, size_t size, size_t& used, std::string_view element)
{
    // The extra 1 is the NUL. With a size of 0 this refuses any element, so out is not touched.
    if (used + element.size() + 1 > size)
        return false;
    std::memcpy(out + used, element.data(), element.size());
    used += element.size();
    out[used] = '\0';
    return true;
}

}  // namespace

bool BuildOscPacket(const char* address, const char* arguments, int argumentCount, uint8_t* out)
{
    std::memset(out, 0, OSC_PACKET_BYTES);
    if (!address || !arguments)
        return false;
    const size_t addressLength = strnlen(address, OSC_PACKET_BYTES);
    if (addressLength + 1 > OSC_PACKET_BYTES)
        return false;
    // Reading one character past the limit tells a text of exactly 550 characters from a longer
    // one without scanning further.
    const size_t argumentLength = strnlen(arguments, OSC_MAX_ARGUMENT_TEXT + 1);
    if (argumentLength > OSC_MAX_ARGUMENT_TEXT)
        return false;
    const std::string_view argumentText(arguments, argumentLength);

    // Room for the comma, 30 letters and a NUL.
    char tags[OSC_MAX_ARGUMENTS + 2] = {','};
    int letters = 0;
    bool tooMany = false;
    ForEachElement(argumentText, [&](char letter, std::string_view) {
        if (letters == OSC_MAX_ARGUMENTS) {
            tooMany = true;
            return;
        }
        tags[1 + letters++] = letter;
    });
    // The size check and the writing both go by the letters found, so a count that differs from
    // them could only make the packet's length disagree with its tags.
    if (tooMany || letters != argumentCount)
        return false;
    const size_t addressPart = Pad4(addressLength + 1);
    // The 2 stands for the comma and the NUL. With the address "/cue" and the arguments "/i1/f0.5"
    // the parts are 8 + 4 + 2 * 4 = 20 bytes.
    const size_t tagPart = Pad4(static_cast<size_t>(letters) + 2);
    if (addressPart + tagPart + 4 * static_cast<size_t>(letters) > OSC_PACKET_BYTES)
        return false;

    std::memcpy(out, address, addressLength);
    std::memcpy(out + addressPart, tags, static_cast<size_t>(letters) + 1);
    uint8_t* value = out + addressPart + tagPart;
    // This pass meets the same elements in the same order as the first, so the values line up with
    // the tags.
    ForEachElement(argumentText, [&](char letter, std::string_view text) {
        uint32_t bits;
        if (letter == 'i') {
            bits = static_cast<uint32_t>(LeadingNumber<int32_t>(text));
        } else {
            const float number = LeadingNumber<float>(text);
            std::memcpy(&bits, &number, 4);
        }
        PutBigEndian(value, bits);
        value += 4;
    });
    return true;
}

bool DecodeOscPacket(const uint8_t* packet, char* address, size_t addressSize, char* arguments, size_t argumentsSize)
{
    if (addressSize > 0)
        address[0] = '\0';
    if (argumentsSize > 0)
        arguments[0] = '\0';
    const uint8_t* tags = FindOscTypeTags(packet);
    if (!tags)
        return false;
    const size_t addressLength = strnlen(reinterpret_cast<const char*>(packet), OSC_PACKET_BYTES);
    if (addressSize > 0) {
        const size_t copied = addressLength < addressSize - 1 ? addressLength : addressSize - 1;
        std::memcpy(address, packet, copied);
        address[copied] = '\0';
    }
    const size_t tagOffset = static_cast<size_t>(tags - packet);
    const size_t tagLength = strnlen(reinterpret_cast<const char*>(tags), OSC_PACKET_BYTES - tagOffset);
    // The values begin behind both padded parts, with the NULs counted in.
    size_t valueOffset = Pad4(addressLength + 1) + Pad4(tagLength + 1);
    size_t used = 0;
    for (size_t t = 1; t < tagLength; ++t) {
        const char letter = static_cast<char>(tags[t]);
        // A tag of another type is passed over without moving valueOffset, so it is taken to carry
        // no value bytes.
        if (letter != 'i' && letter != 'f')
            continue;
        if (valueOffset + 4 > OSC_PACKET_BYTES)
            break;
        const uint32_t bits = GetBigEndian(packet + valueOffset);
        valueOffset += 4;
        // Long enough for any float in fixed form: at most 39 digits before the point, a sign, the
        // point and four decimals. Small values lose precision here: 0.00001 is shown as 0.0000.
        char element[64] = {'/', letter};
        char* end;
        if (letter == 'i') {
            end = std::to_chars(element + 2, element + sizeof element, static_cast<int32_t>(bits)).ptr;
        } else {
            float number;
            std::memcpy(&number, &bits, 4);
            const auto result =
                std::to_chars(element + 2, element + sizeof element, number, std::chars_format::fixed, 4);
            if (result.ec != std::errc())
                break;
            end = result.ptr;
        }
        // The first element that does not fit ends the text, so no later one stands in its place.
        if (!AppendWhole(arguments, argumentsSize, used, std::string_view(element, static_cast<size_t>(end - element))))
            break;
    }
    return true;
}
