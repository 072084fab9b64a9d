// A whole show played tick by tick through the playback arithmetic: a cue fade with its own
// channel times, delays and a wait, then a retargeted GO and a BACK; submasters, the effect,
// independents, parked channels and a moving grand master; a device crossfade with 16-bit and
// snap parameters, parked outputs and its reversal, a move in black; sixteen movers in every
// play mode and the preview mover; blackout, XoutBO, the output override and freeze. Every
// frame and every table that the rest of the console reads is folded into one hash per stretch
// of the show, against the values the console has always produced: a change of rounding, of
// fade order or of any level anywhere shows up here. Beside the hashes, the output frames of
// some ticks are kept in readable form (PlaybackTickGoldenFrames.txt), so that a failure names
// the first tick, output and level that changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/records/ConsoleStore.h"
#include "console/core/CueCrossfade.h"
#include "console/records/LiveOutputState.h"
#include "console/core/OutputFrame.h"
#include "console/records/TickPasses.h"
#include "console/devices/testsupport/TestDevices.h"
#include "console/devices/DeviceCrossfade.h"
#include "console/devices/DeviceOperations.h"
#include "console/devices/MoverRuntime.h"

namespace {

constexpr int SHOW_TICKS = 480;

class Fnv {
public:
    void Bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash_ ^= p[i];
            hash_ *= 0x100000001B3ull;
        }
    }
    template <typename T> void Value(const T& value) { Bytes(&value, sizeof value); }
    uint64_t Hash() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Small, fixed pseudo-random numbers so the show is the same on every machine.
class Dice {
public:
    explicit Dice(uint32_t seed) : state_(seed) {}
    uint32_t Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

private:
    uint32_t state_;
};

struct Show {
    std::unique_ptr<LiveOutputState> state = std::make_unique<LiveOutputState>();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::vector<PatchEntry> patch = std::vector<PatchEntry>(PATCH_ENTRY_COUNT);
    std::vector<DimmerCurveTable> curves = std::vector<DimmerCurveTable>(DIMMER_CURVE_COUNT);
    std::unique_ptr<CueRecord> cueA = std::make_unique<CueRecord>();
    std::unique_ptr<CueRecord> cueB = std::make_unique<CueRecord>();
    std::unique_ptr<CueRecord> cueC = std::make_unique<CueRecord>();
    std::unique_ptr<DeviceCueRecord> deviceA = std::make_unique<DeviceCueRecord>();
    std::unique_ptr<DeviceCueRecord> deviceB = std::make_unique<DeviceCueRecord>();
    std::unique_ptr<DeviceCueRecord> deviceC = std::make_unique<DeviceCueRecord>();
    std::vector<MoveTableRecord> moves = std::vector<MoveTableRecord>(4);
    uint8_t sinkLevels[DMX_FRAME_OUTPUTS] = {};
    int framesHanded = 0;
    OutputFrameSink sink{sinkLevels, [](void* self) { ++static_cast<Show*>(self)->framesHanded; }, this};
    FrameHandoff handoff;
    SetupShow setup{};
    Dice dice{20261217};
    bool backFade = false;
    bool deviceFading = false;
    int32_t padState = MOVER_PAD_IDLE;

    Show()
    {
        InitLiveOutputState(*state);
        InitConsoleStore(*store);
        setup.defaultCrossfadeTime = 30;
        setup.defaultBackTime = 17;
        setup.gotoTime = 12;
        setup.moveInBlackDelay = 3;
        setup.moveInBlackTime = 9;
        SetUpPatch();
        SetUpLayers();
        SetUpCues();
        SetUpDevices();
        SetUpMovers();
        handoff.Attach(&sink);
    }

    uint8_t Byte() { return static_cast<uint8_t>(dice.Next()); }
    // Levels with plenty of zeros and fulls, as shows have.
    uint8_t Level()
    {
        const int kind = dice.Below(8);
        return kind == 0 ? 0 : kind == 1 ? 255 : Byte();
    }

    void SetUpPatch()
    {
        for (int i = 0; i < PATCH_ENTRY_COUNT; ++i) {
            const int pick = dice.Below(40);
            int16_t channel = static_cast<int16_t>(dice.Below(CONSOLE_CHANNELS) + 1);
            if (pick == 0)
                channel = 0;
            else if (pick == 1)
                channel = CONSOLE_CHANNELS + 1 + dice.Below(100);
            else if (pick == 2)
                channel = -3;
            const uint8_t maxLevel = dice.Below(4) == 0 ? Byte() : 255;
            const uint8_t curve = static_cast<uint8_t>(dice.Below(DIMMER_CURVE_COUNT + 2));
            patch[i] = PatchEntry{channel, maxLevel, curve, 0};
        }
        for (int n = 0; n < DIMMER_CURVE_COUNT; ++n)
            for (int l = 0; l < 256; ++l)
                curves[n].levels[l] = static_cast<uint8_t>(n == 0 ? l : (l * l * (n + 1) / 255 / (n + 1) + n) & 0xFF);
        state->patchTable.store(patch.data());
        state->curveTable.store(curves.data());
    }

    void SetUpLayers()
    {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
            for (int s = 0; s < SUBMASTER_STRIPS; ++s)
                state->subMasterLayers[s].source[c] = dice.Below(3) == 0 ? Level() : 0;
            state->effectLayer.source[c] = dice.Below(5) == 0 ? Level() : 0;
            for (int l = 0; l < INDEPENDENT_LAYERS; ++l)
                state->independentLayers[l].source[c] = dice.Below(4) == 0 ? Level() : 0;
            if (dice.Below(20) == 0)
                state->channelFlags[c].store(CHF_INDEPENDENT);
            if (dice.Below(25) == 0) {
                state->channelFlags[c].fetch_or(CHF_PARKED);
                state->parkLevels[c] = Level();
            }
            if (dice.Below(30) == 0)
                state->channelFlags[c].fetch_or(CHF_SELECTED);
        }
        for (int s = 0; s < SUBMASTER_STRIPS; ++s)
            ScaleLevelLayer(state->subMasterLayers[s], s * 7 + 3);
        for (int l = 0; l < INDEPENDENT_LAYERS; ++l)
            ScaleLevelLayer(state->independentLayers[l], 100 - l * 9);
        SetGrandMaster(90);
        state->editTarget.store(EDIT_TARGET_STAGE);
    }

    void SetGrandMaster(int percent)
    {
        state->grandMasterPercent.store(static_cast<uint8_t>(percent));
        ScaleLevelLayer(state->grandMasterLayer, percent);
    }

    void FillCue(CueRecord& cue, int16_t inTime, int16_t outTime)
    {
        cue.defaultInTime = inTime;
        cue.defaultOutTime = outTime;
        cue.defaultInDelay = static_cast<int16_t>(dice.Below(3));
        cue.defaultOutDelay = static_cast<int16_t>(dice.Below(3));
        for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
            cue.levels[c] = Level();
            if (dice.Below(10) == 0)
                cue.inTimes[c] = static_cast<int16_t>(dice.Below(60) + 1);
            if (dice.Below(10) == 0)
                cue.outTimes[c] = static_cast<int16_t>(dice.Below(60) + 1);
            if (dice.Below(12) == 0)
                cue.inDelays[c] = static_cast<int16_t>(dice.Below(20) + 1);
            if (dice.Below(12) == 0)
                cue.outDelays[c] = static_cast<int16_t>(dice.Below(20) + 1);
        }
    }

    void SetUpCues()
    {
        FillCue(*cueA, 25, 35);
        FillCue(*cueB, 40, 0);  // the out time falls back on the show's crossfade time
        FillCue(*cueC, 0, 18);
        // Some channels hold their level across the cues, so that they do not fade at all.
        for (int c = 0; c < CONSOLE_CHANNELS; c += 9)
            cueB->levels[c] = cueA->levels[c];
        cueB->wait = 4;
        LoadCueCrossfade(*state, cueA.get(), cueB.get(), setup);
        StartCueFade(*state);
        state->transportState.store(TRANSPORT_GO);
    }

    void FillDeviceCue(DeviceCueRecord& cue, int16_t inTime, int16_t outTime)
    {
        cue.inTime = inTime;
        cue.outTime = outTime;
        cue.inDelay = static_cast<int16_t>(dice.Below(2));
        cue.outDelay = 0;
        cue.waitTime = 2;
        for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
            cue.levels[k] = Level();
            if (dice.Below(8) == 0)
                cue.inTimes[k] = static_cast<int16_t>(dice.Below(50) + 1);
            if (dice.Below(8) == 0)
                cue.outTimes[k] = static_cast<int16_t>(dice.Below(50) + 1);
            if (dice.Below(10) == 0)
                cue.inDelays[k] = static_cast<int16_t>(dice.Below(15) + 1);
            if (dice.Below(10) == 0)
                cue.outDelays[k] = static_cast<int16_t>(dice.Below(15) + 1);
        }
    }

    // 56 devices of 18 parameters over both universes: a 16-bit pan and tilt, a dimmer, a snap
    // parameter and 8-bit ones; one device starts a universe with a fine byte, and some
    // outputs are parked.
    void SetUpDevices()
    {
        for (int d = 0; d < 56; ++d) {
            LiveDeviceRecord& device = store->devices[d * 3];
            LayOutMovingLight(device, d * 3 + 1, static_cast<uint16_t>(d / 28), (d % 28) * 18, 18,
                              DEVPARAM_FADE | DEVPARAM_8BIT, 20);
            device.parameters[5].kind = PARAM_KIND_DIMMER;
            for (int p = 0; p < 18; ++p)
                device.parameters[p].homeValue = static_cast<uint8_t>(p * 11);
        }
        // A fine byte on the first address of the second universe, with no coarse byte before it.
        store->devices[200].channel = 201;
        store->devices[200].universe = 1;
        store->devices[200].parameterCount = 1;
        store->devices[200].addresses[0] = 0;
        store->devices[200].parameters[0].flags = DEVPARAM_16BIT_FINE;
        store->devices[200].parameters[0].kind = 30;
        store->devices[0].addresses[0] = 1;  // and a coarse byte that is also listed fine
        for (int k = 0; k < DEVICE_OUTPUTS; k += 37) {
            store->devicesState[k].store(DEVSTATE_PARKED);
            store->deviceParkLevels[k] = Level();
        }
        FillDeviceCue(*deviceA, 20, 30);
        FillDeviceCue(*deviceB, 45, 0);
        FillDeviceCue(*deviceC, 11, 13);
        for (int c = 0; c < CONSOLE_CHANNELS; c += 6)
            deviceC->moveInBlack[c] = 1;
        LoadDeviceCrossfadeOwnTimes(*store, deviceA.get(), deviceB.get(), setup);
        PrepareDeviceCrossfade(*store);
        store->transportState.store(DEVCUE_GO);
        deviceFading = true;
    }

    void SetUpMovers()
    {
        const uint32_t modes[4] = {MOVE_MODE_SLOOP | MOVE_FLAG_16BIT, MOVE_MODE_FRLOOP,
                                   MOVE_MODE_FORREV | MOVE_FLAG_16BIT, MOVE_MODE_SINGLE};
        for (int m = 0; m < 4; ++m) {
            MoveTableRecord& move = moves[m];
            move.flags = modes[m];
            move.pointCount = m == 3 ? 13 : 40 + m * 60;
            for (int i = 0; i < move.pointCount; ++i) {
                move.pan[i] = static_cast<uint16_t>(dice.Next());
                move.tilt[i] = static_cast<uint16_t>(dice.Next());
            }
        }
        for (int i = 0; i < MOVER_SLOTS; ++i) {
            DeviceCueMoverLink link{};
            link.channel = i + 1;
            link.moveTime = static_cast<uint16_t>(7 + i * 5);
            link.universe = static_cast<uint16_t>(i % 2);
            link.panAddress = static_cast<uint16_t>(i == 5 ? 0xFFFF : (i * 31) % 510);
            link.tiltAddress = static_cast<uint16_t>(i == 9 ? 511 : (i * 31 + 7) % 510);
            link.panHome = Byte();
            link.tiltHome = Byte();
            link.panFineHome = Byte();
            link.tiltFineHome = Byte();
            link.linkFlags = (i % 3 == 0 ? MOVERLINK_KEEP_ON_ENDING : 0) | (i % 4 == 1 ? MOVERLINK_HOME_ON_ENDING : 0);
            LoadMover(store->moverSlots[i], i, link, moves[i % 4], 0, 0);
            StartMover(store->moverSlots[i]);
        }
        store->moverLoadedMask.store(0xFFFF);
        store->moverAllowMask.store(0xFFFF);
        store->moverRunMask.store(0xFFFF);
        store->moverPauseMask.store(0x0100);

        DeviceCueMoverLink preview{};
        preview.channel = 77;
        preview.moveTime = 33;
        preview.universe = 1;
        preview.panAddress = 300;
        preview.tiltAddress = 302;
        store->previewMoverSlot.overrideLevels = store->moverLevels;
        LoadMover(store->previewMoverSlot, -1, preview, moves[0], 0, 0);
        StartMover(store->previewMoverSlot);
    }

    // What the show's operator does at each tick.
    void Operate(int tick)
    {
        switch (tick) {
        case 40:
            ScaleLevelLayer(state->subMasterLayers[3], 100);
            ScaleLevelLayer(state->subMasterLayers[7], 0);
            break;
        case 60:
            SetGrandMaster(63);
            break;
        case 75:
            state->editTarget.store(EDIT_TARGET_NONE);
            padState = MOVER_PAD_PREVIEW;
            break;
        case 90:
            state->editTarget.store(EDIT_TARGET_STAGE);
            store->moverPauseMask.store(0x0003);
            break;
        case 110:  // GO to the third cue from what is on stage, mid-fade
            LoadGoCrossfade(*state, cueB.get(), cueC.get(), setup);
            StartCueFade(*state);
            state->transportState.store(TRANSPORT_GO);
            backFade = false;
            break;
        case 130:
            SetGrandMaster(100);
            for (int c = 5; c < CONSOLE_CHANNELS; c += 41)
                state->channelFlags[c].fetch_xor(CHF_PARKED);
            break;
        case 150:
            state->blackoutOn.store(1);
            break;
        case 153:
            state->blackoutOn.store(0);
            std::memcpy(state->xoutBlackoutSnapshot, sinkLevels, DMX_FRAME_OUTPUTS);
            state->xoutBlackoutOn.store(1);
            break;
        case 156:
            state->xoutBlackoutOn.store(0);
            for (int j = 0; j < DMX_FRAME_OUTPUTS; ++j)
                state->outputOverrideLevels[j] = static_cast<uint8_t>(j * 5);
            state->outputOverrideOn.store(1);
            break;
        case 158:
            state->outputOverrideOn.store(0);
            std::memcpy(state->freezeLayer.source, state->channelLevels, CONSOLE_CHANNELS);
            state->freezeOn.store(1);
            break;
        case 162:
            state->freezeOn.store(0);
            padState = MOVER_PAD_IDLE;
            break;
        case 170:  // the device fade turns back from where it stands
            ReverseDeviceCrossfade(*store, deviceA.get(), deviceB.get(), setup);
            PrepareDeviceCrossfade(*store);
            deviceFading = true;
            break;
        case 200:  // BACK from mid-fade
            LoadReverseCrossfade(*state, cueC.get(), cueB.get(), setup);
            state->transportState.store(TRANSPORT_BACK);
            backFade = true;
            break;
        case 240:
            SetGrandMaster(27);
            store->moverPauseMask.store(0);
            break;
        case 260:  // a device cue that moves devices in black, then fades on GO
            LoadDeviceCueCrossfade(*store, deviceB.get(), deviceC.get(), setup);
            PrepareDeviceCrossfade(*store);
            deviceFading = false;
            break;
        case 280:
            store->transportState.store(DEVCUE_GO);
            PrepareDeviceCrossfade(*store);
            deviceFading = true;
            break;
        case 300:
            LoadCueCrossfadeTimed(*state, cueB.get(), cueA.get(), 23);
            StartCueFade(*state);
            state->transportState.store(TRANSPORT_GO);
            backFade = false;
            break;
        case 340:
            store->blackoutOn.store(1);
            state->blackoutOn.store(1);
            for (int k = 0; k < DEVICE_OUTPUTS; ++k)
                store->blackoutSnapshot[k] = static_cast<uint8_t>(k % 7 == 0 ? k : 0);
            break;
        case 343:
            store->blackoutOn.store(0);
            state->blackoutOn.store(0);
            break;
        case 360:
            LoadGotoCrossfadeFromLive(*state, cueA.get(), cueC.get(), 31);
            StartCueFade(*state);
            state->transportState.store(TRANSPORT_GO);
            break;
        default:
            break;
        }
    }

    // The edges of the arithmetic: fades of no time at all (an infinite step jumps), a device
    // fade retargeted between two ticks without new steps, outputs and channels parked and
    // unparked mid-fade, independents switched, the grand master unscaled, the curves and the
    // patch taken away for a moment.
    void OperateAtTheEdges(int tick)
    {
        switch (tick) {
        case 1:
            setup.defaultCrossfadeTime = 0;
            cueB->defaultInTime = 0;
            cueB->defaultOutTime = 0;
            for (int c = 0; c < CONSOLE_CHANNELS; c += 2)
                cueB->inTimes[c] = cueB->outTimes[c] = 0;
            LoadCueCrossfade(*state, cueA.get(), cueB.get(), setup);
            StartCueFade(*state);
            deviceB->inTime = 0;
            deviceB->outTime = 0;
            for (int k = 0; k < DEVICE_OUTPUTS; k += 3)
                deviceB->inTimes[k] = deviceB->outTimes[k] = 0;
            LoadDeviceCrossfadeOwnTimes(*store, deviceA.get(), deviceB.get(), setup);
            PrepareDeviceCrossfade(*store);
            break;
        case 20:
            LoadCueCrossfade(*state, cueB.get(), cueC.get(), setup);
            StartCueFade(*state);
            state->transportState.store(TRANSPORT_GO);
            LoadDeviceCrossfadeOwnTimes(*store, deviceB.get(), deviceC.get(), setup);
            PrepareDeviceCrossfade(*store);
            store->transportState.store(DEVCUE_GO);
            deviceFading = true;
            break;
        case 26:  // new targets and times under a running fade, the steps stay
            RetargetDeviceCrossfadeOwnTimes(*store, deviceC.get(), deviceA.get(), setup);
            break;
        case 30:
            for (int k = 1; k < DEVICE_OUTPUTS; k += 5) {
                store->devicesState[k].fetch_xor(DEVSTATE_PARKED);
                store->deviceParkLevels[k] = static_cast<uint8_t>(k * 3);
            }
            for (int c = 0; c < CONSOLE_CHANNELS; c += 7)
                state->channelFlags[c].fetch_xor(CHF_PARKED | CHF_INDEPENDENT);
            break;
        case 34:
            state->grandMasterLayer.scaled = 0;
            state->curveTable.store(nullptr);
            break;
        case 38:
            state->patchTable.store(nullptr);
            break;
        case 39:
            state->patchTable.store(patch.data());
            state->curveTable.store(curves.data());
            state->grandMasterLayer.scaled = 1;
            SetGrandMaster(45);
            state->editTarget.store(EDIT_TARGET_BLIND);
            break;
        case 44:
            state->editTarget.store(EDIT_TARGET_STAGE);
            for (int k = 0; k < DEVICE_OUTPUTS; ++k)
                store->devicesState[k].store(0);
            break;
        case 50:
            LoadGotoCrossfadeFromLive(*state, cueC.get(), cueA.get(), 0);
            StartCueFade(*state);
            state->transportState.store(TRANSPORT_GO);
            ReverseDeviceCrossfade(*store, deviceA.get(), deviceC.get(), setup);
            PrepareDeviceCrossfade(*store);
            deviceFading = true;
            break;
        default:
            break;
        }
    }

    void Tick()
    {
        const int32_t transport = state->transportState.load();
        if (transport == TRANSPORT_GO && !StepCueFade(*state))
            state->transportState.store(TRANSPORT_IDLE);
        if (transport == TRANSPORT_BACK && !StepBackFade(*state))
            state->transportState.store(TRANSPORT_IDLE);
        if (deviceFading && !StepDeviceCrossfade(*store))
            deviceFading = false;
        RunMoveInBlackTick(*store);
        StepMoversInTick(*store, padState);
        const uint8_t* deviceFrame = state->blackoutOn.load() ? store->blackoutSnapshot : store->currentLevels.levels;
        ComputeOutputFrame(*state, deviceFrame, store->overrideBlock, handoff);
    }

    void Fold(Fnv& fnv) const
    {
        const LiveOutputState& s = *state;
        fnv.Bytes(sinkLevels, sizeof sinkLevels);
        fnv.Bytes(s.outputFrame, sizeof s.outputFrame);
        fnv.Bytes(s.channelLevels, sizeof s.channelLevels);
        for (const auto& flags : s.channelFlags)
            fnv.Value(flags.load());
        fnv.Bytes(s.grandMasterLayer.source, CONSOLE_CHANNELS);
        fnv.Bytes(s.grandMasterLayer.output, CONSOLE_CHANNELS);
        fnv.Bytes(s.fadeOutputLayer.source, CONSOLE_CHANNELS);
        fnv.Bytes(s.fadeOutputLayer.output, CONSOLE_CHANNELS);
        fnv.Bytes(s.fadeCurrent, sizeof s.fadeCurrent);
        fnv.Bytes(s.fadeStep, sizeof s.fadeStep);
        fnv.Bytes(s.fadeTarget, sizeof s.fadeTarget);
        fnv.Bytes(s.inTimes, sizeof s.inTimes);
        fnv.Bytes(s.outTimes, sizeof s.outTimes);
        fnv.Bytes(s.inDelays, sizeof s.inDelays);
        fnv.Bytes(s.outDelays, sizeof s.outDelays);
        fnv.Bytes(s.ownTimeMarks, sizeof s.ownTimeMarks);
        fnv.Value(s.mergeFlag);
        fnv.Value(s.mergeMaximum);
        fnv.Value(s.independentMaximum);
        fnv.Value(static_cast<int>(s.activeSet == &s.fadingSet) + 2 * (s.activeSet == &s.freezeSet));
        fnv.Value(s.inTimeLeft);
        fnv.Value(s.outTimeLeft);
        fnv.Value(s.inDelayLeft);
        fnv.Value(s.outDelayLeft);
        fnv.Value(s.waitLeft);
        fnv.Value(s.fadeTick.load());
        fnv.Value(s.transportState.load());

        const ConsoleStore& d = *store;
        fnv.Bytes(d.currentLevels.levels, DEVICE_OUTPUTS);
        fnv.Bytes(d.deviceFadeCurrent, sizeof d.deviceFadeCurrent);
        fnv.Bytes(d.deviceFadeStep, sizeof d.deviceFadeStep);
        fnv.Bytes(d.inTimes, sizeof d.inTimes);
        fnv.Bytes(d.outTimes, sizeof d.outTimes);
        fnv.Bytes(d.inDelays, sizeof d.inDelays);
        fnv.Bytes(d.outDelays, sizeof d.outDelays);
        fnv.Value(d.inTimeLeft);
        fnv.Value(d.outTimeLeft);
        fnv.Value(d.inDelayLeft);
        fnv.Value(d.outDelayLeft);
        fnv.Value(d.waitLeft);
        fnv.Value(d.deviceFadeTick.load());
        fnv.Value(d.transportState.load());
        fnv.Bytes(d.moveInBlackFade.resultLevels, sizeof d.moveInBlackFade.resultLevels);
        fnv.Bytes(d.moverLevels, sizeof d.moverLevels);
        fnv.Bytes(d.moverMask, sizeof d.moverMask);
        fnv.Value(d.moverRunMask.load());
        fnv.Value(d.moverLoadedMask.load());
        fnv.Value(d.moverHeldMask.load());
        for (const MoverSlot& slot : d.moverSlots) {
            fnv.Value(slot.position);
            fnv.Value(slot.pointIndex);
            fnv.Value(slot.remaining);
            fnv.Value(slot.table.flags);
            fnv.Bytes(slot.table.pan, sizeof slot.table.pan);
        }
        fnv.Value(d.previewMoverSlot.position);
        fnv.Value(framesHanded);
    }
};

// The output frames of the sampled ticks, as the console computed them when the hashes were
// taken. A line of the file: the play ("show" or "edges"), the tick, the first output of the
// line, then 32 levels in hex. With BREVANTOR_WRITE_GOLDEN_FRAMES naming a file, the frames the
// code computes now are written there instead (after a change that was meant, with new hashes).
constexpr int FRAME_SAMPLE_TICKS = 20;
constexpr int LEVELS_PER_LINE = 32;

class GoldenFrames {
public:
    explicit GoldenFrames(const char* play) : m_play(play)
    {
        if (const char* out = std::getenv("BREVANTOR_WRITE_GOLDEN_FRAMES")) {
            m_writeTo = out;
            return;
        }
        const char* source = std::getenv("BREVANTOR_SOURCE");
        const std::string path = std::string(source ? source : ".") + "/console/core/PlaybackTickGoldenFrames.txt";
        std::ifstream file(path);
        if (!file) {
            ADD_FAILURE() << "no expected frames in " << path;
            return;
        }
        for (std::string line; std::getline(file, line);) {
            std::istringstream fields(line);
            std::string play;
            int tick = 0, first = 0;
            if (!(fields >> play >> tick >> first) || play != m_play)
                continue;
            std::vector<uint8_t>& frame = m_expected[tick];
            frame.resize(DMX_FRAME_OUTPUTS);
            unsigned level = 0;
            for (int i = 0; i < LEVELS_PER_LINE && first + i < DMX_FRAME_OUTPUTS && (fields >> std::hex >> level); ++i)
                frame[first + i] = static_cast<uint8_t>(level);
        }
    }
    ~GoldenFrames()
    {
        if (m_writeTo.empty())
            return;
        std::FILE* out = std::fopen(m_writeTo.c_str(), "a");
        if (!out)
            return;
        for (const auto& [tick, frame] : m_seen)
            for (int first = 0; first < DMX_FRAME_OUTPUTS; first += LEVELS_PER_LINE) {
                std::fprintf(out, "%s %d %d", m_play, tick, first);
                for (int i = first; i < first + LEVELS_PER_LINE; ++i)
                    std::fprintf(out, " %02x", frame[i]);
                std::fprintf(out, "\n");
            }
        std::fclose(out);
    }

    static bool Sampled(int tick, int lastTick) { return tick % FRAME_SAMPLE_TICKS == 0 || tick == lastTick; }

    // The first output whose level differs from the expected frame of this tick is reported,
    // once per play: the ticks after it differ as a consequence.
    void Check(int tick, const uint8_t* levels)
    {
        if (!m_writeTo.empty()) {
            m_seen[tick].assign(levels, levels + DMX_FRAME_OUTPUTS);
            return;
        }
        const auto expected = m_expected.find(tick);
        if (m_reported || expected == m_expected.end())
            return;
        for (int i = 0; i < DMX_FRAME_OUTPUTS; ++i) {
            if (levels[i] == expected->second[i])
                continue;
            m_reported = true;
            ADD_FAILURE() << m_play << ": the first differing frame is at tick " << tick << ", output " << i + 1
                          << ": level " << int(levels[i]) << ", expected " << int(expected->second[i]);
            return;
        }
    }

private:
    const char* m_play;
    std::string m_writeTo;
    std::map<int, std::vector<uint8_t>> m_expected;
    std::map<int, std::vector<uint8_t>> m_seen;
    bool m_reported = false;
};

// The hash of the show at the end of each stretch, as the console computed it when this test
// was written.
struct Checkpoint {
    int tick;
    uint64_t hash;
};
constexpr Checkpoint GOLDEN[] = {
    {50, 0x3b4543109918d951ull},         {120, 0x8e02452ebca25f17ull}, {165, 0x23b80bfb08b77e00ull},
    {230, 0x71fcadd613360510ull},        {300, 0x84c5b993f68d17bcull}, {370, 0x6b7d6cc79eaa7d0dull},
    {SHOW_TICKS, 0x3e1f5976793f4bb4ull},
};

void PlayTheWholeShow()
{
    auto show = std::make_unique<Show>();
    GoldenFrames frames("show");
    Fnv fnv;
    size_t next = 0;
    for (int tick = 1; tick <= SHOW_TICKS; ++tick) {
        show->Operate(tick);
        show->Tick();
        show->Fold(fnv);
        if (GoldenFrames::Sampled(tick, SHOW_TICKS))
            frames.Check(tick, show->sinkLevels);
        if (next < std::size(GOLDEN) && GOLDEN[next].tick == tick) {
            SCOPED_TRACE(testing::Message() << "after tick " << tick);
            EXPECT_EQ(fnv.Hash(), GOLDEN[next].hash)
                << std::hex << "0x" << fnv.Hash() << std::dec
                << "; where no differing frame is reported, the output agrees at the sampled ticks and the change "
                   "lies in the state folded beside it";
            ++next;
        }
    }
    EXPECT_EQ(show->framesHanded, SHOW_TICKS);
}

constexpr int EDGE_TICKS = 80;
constexpr Checkpoint EDGE_GOLDEN[] = {
    {10, 0xc1ecf8eefe4542baull},
    {27, 0x7581a358daca3abdull},
    {40, 0x55ae87c91cba5f8ull},
    {EDGE_TICKS, 0xd8f434bb163f8ce5ull},
};

void PlayTheEdges()
{
    auto show = std::make_unique<Show>();
    GoldenFrames frames("edges");
    Fnv fnv;
    size_t next = 0;
    for (int tick = 1; tick <= EDGE_TICKS; ++tick) {
        show->OperateAtTheEdges(tick);
        show->Tick();
        show->Fold(fnv);
        if (GoldenFrames::Sampled(tick, EDGE_TICKS))
            frames.Check(tick, show->sinkLevels);
        if (next < std::size(EDGE_GOLDEN) && EDGE_GOLDEN[next].tick == tick) {
            SCOPED_TRACE(testing::Message() << "after tick " << tick);
            EXPECT_EQ(fnv.Hash(), EDGE_GOLDEN[next].hash)
                << std::hex << "0x" << fnv.Hash() << std::dec
                << "; where no differing frame is reported, the output agrees at the sampled ticks and the change "
                   "lies in the state folded beside it";
            ++next;
        }
    }
    // Tick 38 had no patch: nothing was computed and the sink was not told.
    EXPECT_EQ(show->framesHanded, EDGE_TICKS - 1);
}

TEST(PlaybackTickGolden, AWholeShowPlaysExactlyAsItAlwaysHas)
{
    PlayTheWholeShow();
}

TEST(PlaybackTickGolden, FadesAtTheEdgesPlayExactlyAsTheyAlwaysHave)
{
    PlayTheEdges();
}

// The fade passes read a step's direction from it as a float. Every step the console makes, from
// the smallest (one level over the longest time) to an infinite one (a time of 0), must keep
// the direction the double has.
TEST(PlaybackTickPasses, AStepKeepsItsDirectionFromTheSmallestToAnInfiniteOne)
{
    const double steps[] = {
        1.0 / 65535,
        -1.0 / 65535,
        1.0 / 32767,
        -1.0 / 32767,
        255.0,
        -255.0,
        65535.0,
        -65535.0,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        0.0,
        -0.0,
    };
    for (const double step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const int expected = step > 0 ? 1 : step < 0 ? -1 : 0;
        EXPECT_EQ(FadeDirection(step), expected);
    }
}

// The passes read a step's direction and an output's kind from tables that the loaders write
// beside the steps and the flags; after every loader of the show and every tick they must say
// what the steps and flags say.
void ExpectTablesFollowStepsAndFlags(const LiveOutputState& state, const ConsoleStore& store, int tick)
{
    SCOPED_TRACE(testing::Message() << "at tick " << tick);
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        ASSERT_EQ(state.fadeDirection[c], FadeDirection(state.fadeStep[c])) << "channel " << c;
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        ASSERT_EQ(store.deviceFadeDirection[k], FadeDirection(store.deviceFadeStep[k])) << "output " << k;
        ASSERT_EQ(store.deviceOutputKinds[k], DeviceOutputKindOf(store.deviceOutputFlags[k], k)) << "output " << k;
    }
}

TEST(PlaybackTickTables, EveryLoaderKeepsTheDirectionsAndKindsBesideTheStepsAndFlags)
{
    auto show = std::make_unique<Show>();
    ExpectTablesFollowStepsAndFlags(*show->state, *show->store, 0);
    for (int tick = 1; tick <= SHOW_TICKS; ++tick) {
        show->Operate(tick);
        ExpectTablesFollowStepsAndFlags(*show->state, *show->store, tick);
        show->Tick();
    }
    auto edges = std::make_unique<Show>();
    for (int tick = 1; tick <= EDGE_TICKS; ++tick) {
        edges->OperateAtTheEdges(tick);
        ExpectTablesFollowStepsAndFlags(*edges->state, *edges->store, tick);
        edges->Tick();
    }
    // BACK from what the cues hold, and a store whose devices are all taken away.
    LoadBackCrossfade(*edges->state, edges->cueC.get(), edges->cueA.get(), edges->setup);
    for (LiveDeviceRecord& device : edges->store->devices)
        device.channel = 0;
    BuildDeviceOutputFlags(*edges->store);
    ExpectTablesFollowStepsAndFlags(*edges->state, *edges->store, EDGE_TICKS);
}

TEST(PlaybackTickTables, AnOutputsKindFollowsItsFlags)
{
    const struct {
        int32_t flags;
        int output;
        DeviceOutputKind kind;
    } cases[] = {
        {0, 0, DEVICE_OUTPUT_PLAIN},
        {DEVPARAM_FADE | DEVPARAM_8BIT, 7, DEVICE_OUTPUT_PLAIN},
        {DEVPARAM_SNAP, 7, DEVICE_OUTPUT_SNAP},
        {DEVPARAM_SNAP | DEVPARAM_16BIT_FINE, 7, DEVICE_OUTPUT_SNAP},
        {DEVPARAM_SNAP | DEVPARAM_16BIT_COARSE, 7, DEVICE_OUTPUT_SNAP},
        {DEVPARAM_16BIT_COARSE, 0, DEVICE_OUTPUT_COARSE},
        {DEVPARAM_16BIT_COARSE | DEVPARAM_16BIT_FINE, 7, DEVICE_OUTPUT_COARSE},
        {DEVPARAM_16BIT_FINE, 1, DEVICE_OUTPUT_FINE},
        {DEVPARAM_16BIT_FINE, 511, DEVICE_OUTPUT_FINE},
        {DEVPARAM_16BIT_FINE, 513, DEVICE_OUTPUT_FINE},
        // A fine byte that starts a universe has no coarse byte before it.
        {DEVPARAM_16BIT_FINE, 0, DEVICE_OUTPUT_PLAIN},
        {DEVPARAM_16BIT_FINE, 512, DEVICE_OUTPUT_PLAIN},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << test.flags << std::dec << " output "
                                        << test.output);
        EXPECT_EQ(DeviceOutputKindOf(test.flags, test.output), test.kind);
    }
}

// The fade passes are built for processors with AVX2 and for the others; on a processor with
// AVX2 the tests above play the first, these the second. Both must give the same show.
class PlaybackTickGoldenWithoutAvx2 : public testing::Test {
protected:
    void SetUp() override { g_tickPassesAvx2Allowed.store(false); }
    void TearDown() override { g_tickPassesAvx2Allowed.store(true); }
};

TEST_F(PlaybackTickGoldenWithoutAvx2, AWholeShowPlaysExactlyAsItAlwaysHas)
{
    PlayTheWholeShow();
}

TEST_F(PlaybackTickGoldenWithoutAvx2, FadesAtTheEdgesPlayExactlyAsTheyAlwaysHave)
{
    PlayTheEdges();
}

}  // namespace
