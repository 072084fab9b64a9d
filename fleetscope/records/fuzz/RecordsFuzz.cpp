// Fuzz target of the records Fleetscope takes from the network and from files: a Datagate's
// profile reply, a profile as the editor shows and reads it back, and a playback data file.
//
// Beyond the sanitizers: a profile shown and read back without a change keeps all 289 bytes; its
// name stays within 16 bytes and its proposed file name holds none of the removed characters; a
// playback map exported and imported again shows the same channels and toggles.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fleetscope/records/DatagateProfile.h"
#include "fleetscope/records/WingPlaybackData.h"

namespace {

using namespace fleetscope;

void Fail(const char* what)
{
    std::fprintf(stderr, "records fuzz: %s\n", what);
    std::abort();
}

void CheckProfile(const DatagateProfile& profile)
{
    DatagateProfile slot = profile;
    ReadProfileValues(ShowProfileValues(slot), slot);
    if (!SameBytes(slot, profile))
        Fail("a profile read back unchanged changed its bytes");
    if (ProfileName(profile).size() > DATAGATE_PROFILE_NAME_LENGTH)
        Fail("a name read past its 16 bytes");
    const std::string file = ProposedProfileFileName(profile);
    if (file.find_first_of("'\\\"/?<>") != std::string::npos)
        Fail("a proposed file name kept a removed character");
}

// The editor's activation wait ends only on a reply of the activation layout carrying the profile asked for.
void CheckActivation(const DatagateProfileReply& reply, std::size_t size)
{
    const uint8_t carried = reply.profileNumber;
    if (ConfirmsActivation(reply, static_cast<uint8_t>(carried + 1)))
        Fail("an activation confirmed by a reply carrying another profile");
    if (ConfirmsActivation(reply, carried) != (size == 316 || size == 320))
        Fail("an activation confirmed by the wrong layout, or not by its own");
}

void CheckPlayback(const WingPlaybackData& map)
{
    const WingPlaybackBytes file = ExportPlaybackBytes(map);
    WingPlaybackData back;
    if (!ImportPlaybackBytes(file.data(), file.size(), back))
        Fail("an export does not import");
    for (std::size_t i = 0; i < WING_BUTTONS; ++i) {
        if (DisplayedChannel(back.buttons[i].Value()) != DisplayedChannel(map.buttons[i].Value()) ||
            IsToggle(back.buttons[i].Value()) != IsToggle(map.buttons[i].Value()))
            Fail("a button changed through the file");
    }
    for (std::size_t i = 0; i < WING_FADERS; ++i) {
        if (DisplayedChannel(back.faders[i].Value()) != DisplayedChannel(map.faders[i].Value()))
            Fail("a fader changed through the file");
    }
    // 50 x 49 ordered pairs of "[512] " at most.
    if (FindDuplicateChannels(map).size() > 50 * 49 * 6)
        Fail("the duplicate list outgrew its pairs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (const std::optional<DatagateProfileReply> reply = ParseDatagateProfileReply(data, size)) {
        CheckProfile(reply->record);
        CheckActivation(*reply, size);
    }
    DatagateProfileBytes profileBytes{};
    std::copy_n(data, std::min(size, profileBytes.size()), profileBytes.begin());
    CheckProfile(DatagateProfileFromBytes(profileBytes));

    WingPlaybackData map;
    if (ImportPlaybackBytes(data, size, map))
        CheckPlayback(map);
    WingPlaybackBytes playbackBytes{};
    std::copy_n(data, std::min(size, playbackBytes.size()), playbackBytes.begin());
    CheckPlayback(WingPlaybackFromBytes(playbackBytes));
    return 0;
}
