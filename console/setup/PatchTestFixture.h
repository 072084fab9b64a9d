#pragma once
// What the patch model tests share: an empty show patched one to one on table areas of the test
// process, a console store and live state behind it, and templates of a given size. Test-only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/records/ShowTableAreasTestSupport.h"
#include "console/setup/DeviceAddressing.h"

namespace patch_test {

using records_test::TestTableAreas;

// A template of count parameters whose home values are 100 + k.
inline DeviceTemplateRecord MakeTemplate(const char* model, int count)
{
    DeviceTemplateRecord t{};
    std::snprintf(t.manufacturer, sizeof t.manufacturer, "Test");
    std::snprintf(t.model, sizeof t.model, "%s", model);
    t.parameterCount = static_cast<uint8_t>(count);
    for (int k = 0; k < count; ++k) {
        t.parameters[k].kind = 10;
        std::snprintf(t.parameters[k].name, sizeof t.parameters[k].name, "P%d", k + 1);
        t.parameters[k].flags = DEVPARAM_LTP | DEVPARAM_8BIT;
        t.parameters[k].maxValue = 255;
        t.parameters[k].homeValue = static_cast<uint8_t>(100 + k);
    }
    return t;
}

class PatchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitShowObject(&show);
        CreateEmptyShow(show, TestTableAreas(), nullptr, "test");
        PatchOneToOne(show);
        show.modified.store(0);
        store = std::make_unique<ConsoleStore>();
        InitConsoleStore(*store);
        live = std::make_unique<LiveOutputState>();
        InitLiveOutputState(*live);
        targets = PatchTargets{&show, store.get(), live.get(), nullptr};
    }

    // Sets a device of count parameters from start (1-based) on channel (1-based).
    void SetDevice(int channel, int start, int count, const char* model = "Spot")
    {
        ShowDeviceRecord work = show.devices[channel - 1];
        FillDeviceFromTemplate(work, channel - 1, MakeTemplate(model, count), 0);
        SetConsecutiveDeviceAddresses(work, start, count);
        ASSERT_EQ(CheckDeviceSet(show.patch, work, count).refusal, DeviceSetRefusal::None);
        ApplyDeviceSet(targets, channel - 1, work);
    }

    DeviceCueRecord& DeviceCue(int i) { return show.deviceCues.load()[i]; }

    ShowObject show{};
    std::unique_ptr<ConsoleStore> store;
    std::unique_ptr<LiveOutputState> live;
    PatchTargets targets;
};

}  // namespace patch_test
