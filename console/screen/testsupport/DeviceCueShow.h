#pragma once
// A console core (live output state, store, transport) with a show of device cues 0 to 3 and
// their own times, for the device-cue list's tests and benchmark. Test-only.
#include "console/core/CueTransport.h"
#include "console/devices/DeviceCueTransport.h"
#include "console/records/ShowObject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace screentest {

inline ShowTableAreas& DeviceCueShowAreas()
{
    static ShowTableAreas areas{};
    if (!areas.deviceCues && !AllocateShowTableAreas(areas))
        std::abort();
    return areas;
}

struct DeviceCueTimes {
    float number;
    const char* name;
    uint16_t wait, inDelay, inTime, outDelay, outTime;
    float link;
    int32_t moveInBlack;
};

// Device cue 0 holds out-times of its own: the row of device cue 1 shows them after a reset.
inline constexpr DeviceCueTimes kDeviceCueTimes[] = {
    {0.0f, "", 0, 0, 0, 20, 40, 0.0f, 0},
    {1.0f, "Open", 15, 10, 50, 5, 30, 0.0f, 0},
    {2.0f, "Sweep", 0, 0, 599, 0, 600, 10003.0f, 1},
    {3.5f, "Last", 605, 0, 35990, 0, 0, 400000.0f, 0},
};

struct DeviceCueShow {
    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<ShowObject> show = std::make_unique<ShowObject>();
    std::unique_ptr<CueTransport> transport;

    DeviceCueShow()
    {
        InitLiveOutputState(*live);
        ResetLiveOutputState(*live);
        InitConsoleStore(*store);
        InitShowObject(show.get());
        static char notifyTag = 0;
        CreateEmptyShow(*show, DeviceCueShowAreas(), &notifyTag, "devcues");
        DeviceCueRecord* cues = show->deviceCues.load();
        for (int i = 0; i < int(std::size(kDeviceCueTimes)); ++i) {
            const DeviceCueTimes& t = kDeviceCueTimes[i];
            DeviceCueRecord& cue = cues[i];
            std::memset(&cue, 0, sizeof cue);
            cue.number = t.number;
            std::snprintf(cue.name, sizeof cue.name, "%s", t.name);
            cue.waitTime = t.wait;
            cue.inDelay = t.inDelay;
            cue.inTime = t.inTime;
            cue.outDelay = t.outDelay;
            cue.outTime = t.outTime;
            cue.link = t.link;
            cue.moveInBlackUsed = t.moveInBlack;
            cue.levels[0] = uint8_t(60 * i);
        }
        show->deviceCueCount.store(int32_t(std::size(kDeviceCueTimes)));
        transport = std::make_unique<CueTransport>(*live, *store);
        transport->AttachShow(show.get());
        Reset();
    }
    // Device cue 0 active, 1 next, idle: what a show's opening leaves.
    void Reset()
    {
        TransportAccess access(transport->Guard());
        ResetDeviceCuesToStart(*store, *show, transport->Views().deviceCueRows);
    }
    DeviceCueRows& Rows() { return transport->Views().deviceCueRows; }
};

}  // namespace screentest
