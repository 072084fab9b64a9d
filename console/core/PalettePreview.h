#pragma once
// The Live preview of palettes on one device: choosing a device saves the byte of each of its
// parameters' own outputs in the device frame's save area and blacks those outputs out; previews
// write (kind, value) pairs into the parameters of that kind; choosing another device, going Blind
// or closing writes the saved bytes back to the same outputs. A device whose outputs have gaps
// therefore never touches a neighbour in a gap, and its own outputs past a gap are saved too.
//
// User-interface thread only. Every write into the device frame takes the transport's side of the
// playback guard, so a black-out, a set of pairs or a restore lands whole between two ticks.
#include <cstdint>

#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleStore.h"

inline constexpr int PALETTE_PREVIEW_PAIRS = 64;

class PalettePreview {
public:
    PalettePreview(ConsoleStore& store, PlaybackGuard& guard);
    ~PalettePreview();
    PalettePreview(const PalettePreview&) = delete;
    PalettePreview& operator=(const PalettePreview&) = delete;

    // Live on the device of console channel index channelIndex (0..511): the previous device's
    // bytes go back first, then the new device's are saved and zeroed, in one turn of the guard.
    // False (and Live on no device: nothing more is written) for an index outside 0..511.
    bool ChooseDevice(int channelIndex);
    // Blind: the device's saved bytes go back when Live; the last device stays remembered.
    void GoBlind();
    bool Live() const { return m_live; }
    // The console channel index of the device shown, -1 none.
    int DeviceIndex() const { return m_device; }

    // Previews pairs on the device; nothing unless Live. With openIntensity every parameter of
    // kind 1, 2 or 3 first gets 255 (even without a device chosen, nothing is then written). Pairs
    // of kind 0 are skipped; a later pair of a kind wins. One turn of the guard for all of them.
    void PreviewPairs(const uint8_t* kinds, const uint8_t* values, int count, bool openIntensity);
    void PreviewOne(uint8_t kind, uint8_t value, bool openIntensity) { PreviewPairs(&kind, &value, 1, openIntensity); }

private:
    void RestoreLocked();
    int ParameterCount() const;

    ConsoleStore& m_store;
    PlaybackGuard& m_guard;
    bool m_live = false;
    bool m_saved = false;  // the save area holds the device's bytes
    int m_device = -1;
    // The device as it was chosen: its parameters' kinds and frame indexes (-1 outside the frame).
    int m_parameterCount = 0;
    uint8_t m_kinds[DEVICE_MAX_PARAMETERS] = {};
    int16_t m_outputs[DEVICE_MAX_PARAMETERS] = {};
};
