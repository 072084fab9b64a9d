// Fuzz target of the remote-control keypad's parser and the subnet test. Any datagram a peer sends
// to the remote-control port may reach the parser. The input is a run of keypad texts, one a line,
// read into one state as the console does (each result kept as the last one). Beyond the
// sanitizers: the state stays in its ranges and every result is one of the codes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/setup/RemoteCommand.h"

namespace {

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "remote command fuzz: %s\n", what);
    std::abort();
}

bool KnownResult(int32_t result)
{
    switch (result) {
    case REMOTE_NOTHING:
    case REMOTE_LEVEL_SELECTION:
    case REMOTE_LEVEL_CONSOLE:
    case REMOTE_SELECTION_CHANGED:
    case REMOTE_SUBMASTER_LEVEL:
    case REMOTE_INDEPENDENT_LEVEL:
    case REMOTE_SUBMASTER_CHOSEN:
    case REMOTE_INDEPENDENT_CHOSEN:
        return true;
    default:
        return false;
    }
}

void Check(const RemoteCommandState& state, int32_t result)
{
    if (!KnownResult(result))
        Finding("a result that is not a code");
    if (state.lastChannel < -1 || state.lastChannel >= REMOTE_CHANNELS)
        Finding("a last channel out of range");
    if (state.chosenMaster < 0 || state.chosenMaster > 16)
        Finding("a master out of range");
    if (state.levelPercent < 0 || state.levelPercent > 100)
        Finding("a level out of range");
    for (uint8_t mark : state.selection)
        if (mark > 1)
            Finding("a selection mark that is not 0 or 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    RemoteCommandState state;
    state.Clear();
    size_t from = 0;
    while (from <= size) {
        size_t to = from;
        while (to < size && data[to] != '\n')
            ++to;
        // Exactly the line and its end, so the sanitizers see any read past them.
        auto* text = static_cast<char*>(std::malloc(to - from + 1));
        if (to > from)
            std::memcpy(text, data + from, to - from);
        text[to - from] = '\0';
        const int32_t result = state.ParseRemoteChannelCommand(text);
        state.lastResult = result;
        Check(state, result);
        std::free(text);
        from = to + 1;
    }
    // A text of the longest length read, with no end inside it: nothing past it is read.
    if (size >= REMOTE_COMMAND_MAX_TEXT) {
        auto* text = static_cast<char*>(std::malloc(REMOTE_COMMAND_MAX_TEXT));
        std::memcpy(text, data, REMOTE_COMMAND_MAX_TEXT);
        Check(state, state.ParseRemoteChannelCommand(text));
        std::free(text);
    }
    // The subnet test on three texts cut from the input.
    char parts[3][32] = {};
    for (size_t i = 0, part = 0, at = 0; i < size && part < 3; ++i) {
        if (data[i] == ' ' || at == sizeof parts[0] - 1) {
            ++part;
            at = 0;
            continue;
        }
        parts[part][at++] = static_cast<char>(data[i]);
    }
    uint32_t address = 0;
    uint32_t local = 0;
    uint32_t mask = 0;
    const bool same = IsSameSubnet(parts[0], parts[1], parts[2]);
    if (same && !(ParseIpv4Text(parts[0], address) && ParseIpv4Text(parts[1], local) && ParseIpv4Text(parts[2], mask)))
        Finding("a text that is no address lies on a subnet");
    if (same && ((address & mask) != (local & mask) || address == (local & mask) || address == (local | ~mask)))
        Finding("an address off the subnet or at its ends taken");
    return 0;
}
