/*
 * Gives channel views an owner that needs no main dialog. The constructor wires the show's tables
 * to the console core; after that the views call in through the ChannelGridOwner overrides. Calls
 * that ask for an action append one text to calls, which a test reads back with Last or Called,
 * while Transport and OpenShow leave no entry.
 */
#pragma once
// A channel grid owner for tests and benchmarks: its own console core (live output state, store,
// transport) and show with a one-to-one patch, and every call the views make written down.
// Test-only.
#include "console/core/CueTransport.h"
#include "console/screen/ChannelGridOwner.h"
#include "console/screen/ChannelHeader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace screentest {

struct RecordingGridOwner : ChannelGridOwner {
    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    // Made in the constructor body, because it is built from live and store after both are
    // initialised.
    std::unique_ptr<CueTransport> transport;
    std::unique_ptr<ShowObject> show = std::make_unique<ShowObject>();
    std::vector<PatchEntry> patch = std::vector<PatchEntry>(PATCH_ENTRY_COUNT);
    std::vector<LayerCell> layer = std::vector<LayerCell>(MAX_LAYER_CELLS);
    // Set to false, OpenShow answers null although the show stays attached to the transport.
    bool open = true;
    std::vector<std::string> calls;
    CQZNXChannelHeader* header = nullptr;  // told the edit target, as the main dialog tells it

    RecordingGridOwner()
    {
        InitLiveOutputState(*live);
        ResetLiveOutputState(*live);
        InitConsoleStore(*store);
        transport = std::make_unique<CueTransport>(*live, *store);
        show->patch = patch.data();
        show->layerCells = layer.data();
        show->setup.defaultLevel = 179;
        // Channels count from 1, so patch[0] feeds channel 1.
        for (int i = 0; i < CONSOLE_CHANNELS; ++i)
            patch[i].channel = int16_t(i + 1);
        transport->AttachShow(show.get());
        // Selected directly, not through SetEditTarget, so calls starts empty.
        SelectLiveEditTarget(*live, EDIT_TARGET_STAGE, 0);
    }
    CueTransport& Transport() override { return *transport; }
    ShowObject* OpenShow() override { return open ? show.get() : nullptr; }
    void SetEditTarget(int code, int copy) override
    {
        // SetEditTarget(2, 1) is written down as "target:2:1".
        calls.push_back("target:" + std::to_string(code) + ":" + std::to_string(copy));
        SelectLiveEditTarget(*live, code, copy);
        if (header)
            header->SetEditTargetCode(code);
    }
    void OpenChannelLevelEditor(int channel) override { calls.push_back("editor:" + std::to_string(channel)); }
    void OpenPatchDialog(int channel) override { calls.push_back("patch:" + std::to_string(channel)); }
    void PostConsoleCommand(uint32_t subCode, int64_t lParam) override
    {
        calls.push_back("post:" + std::to_string(subCode) + ":" + std::to_string(lParam));
    }
    std::string Last() const { return calls.empty() ? "" : calls.back(); }
    // Compares whole texts: "editor:1" does not match "editor:12".
    bool Called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

}  // namespace screentest
