// A show at every capacity (4,095 cues past cue 0, 512 groups and submaster pages, 8
// independents, 256 effects of 32 steps by 32 channels, 64 sequences of 2,400 frames), its levels
// on the first `used` channels, and the plain pass that reads the same records once: the figures
// of the benchmarks that look for the channels a show uses.
#pragma once

#include "console/records/ShowObject.h"

#include <cstdint>
#include <cstring>

namespace bench {

inline void FillEveryShowTable(ShowObject& show, int used)
{
    show.cueCount.store(MAX_CUES);
    CueRecord* cues = show.cues.load();
    for (int i = 0; i < MAX_CUES; ++i)
        cues[i].levels[i % used] = 1 + i % 250;
    show.groupCount = MAX_GROUPS;
    for (int i = 0; i < MAX_GROUPS; ++i)
        show.groups[i].members[i % used] = 1;
    show.subMasterPageCount = MAX_SUBMASTER_PAGES;
    for (int page = 0; page < MAX_SUBMASTER_PAGES; ++page)
        for (int slot = 0; slot < SUBMASTER_STRIPS; ++slot)
            show.subMasterPages[page].slots[slot].levels[(page + slot) % used] = 7;
    for (int i = 0; i < MAX_INDEPENDENTS; ++i)
        show.independents[i].levels[i] = 3;
    show.effectCount.store(MAX_EFFECTS);
    for (int i = 0; i < MAX_EFFECTS; ++i) {
        EffectRecord& effect = show.effects[i];
        effect.channelCount = EFFECT_MAX_CHANNELS;
        effect.stepCount = EFFECT_MAX_CHANNELS;
        for (int c = 0; c < EFFECT_MAX_CHANNELS; ++c) {
            effect.channels[c] = static_cast<uint16_t>((i + c) % used);
            for (int s = 0; s < EFFECT_MAX_CHANNELS; ++s)
                effect.stepLevels[s][c] = static_cast<uint8_t>((s + c) % 2);
        }
    }
    show.virtualSeqCount.store(MAX_VIRTUAL_SEQS);
    for (int s = 0; s < MAX_VIRTUAL_SEQS; ++s) {
        show.virtualSeqs[s].frameCount = VSEQ_MAX_FRAMES;
        for (int f = 0; f < VSEQ_MAX_FRAMES; ++f)
            show.virtualSeqs[s].frames[f][(s + f) % used] = 9;
    }
}

inline int CountMarked(const uint8_t (&marks)[CONSOLE_CHANNELS])
{
    int used = 0;
    for (uint8_t mark : marks)
        used += mark != 0;
    return used;
}

// The show's level and member bytes read once, each or-ed into its channel's mark (an effect's
// into the channel of its column); returns how many channels are marked.
inline int PlainShowMarks(const ShowObject& show, uint8_t (&out)[CONSOLE_CHANNELS])
{
    // Marked in a local array, which no record can overlap, so that each row is or-ed a vector at a
    // time.
    uint8_t marks[CONSOLE_CHANNELS] = {};
    const auto orInto = [&marks](const uint8_t* levels) {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            marks[c] |= levels[c];
    };
    const CueRecord* cues = show.cues.load();
    for (int i = 1; i < show.cueCount.load(); ++i)
        orInto(cues[i].levels);
    for (int i = 0; i < show.groupCount; ++i)
        orInto(show.groups[i].members);
    for (int page = 0; page < show.subMasterPageCount; ++page)
        for (const SubMasterSlot& slot : show.subMasterPages[page].slots)
            orInto(slot.levels);
    for (int i = 0; i < MAX_INDEPENDENTS; ++i)
        orInto(show.independents[i].levels);
    for (int i = 0; i < show.effectCount.load(); ++i)
        for (int s = 0; s < show.effects[i].stepCount; ++s)
            for (int c = 0; c < show.effects[i].channelCount; ++c)
                marks[show.effects[i].channels[c] % CONSOLE_CHANNELS] |= show.effects[i].stepLevels[s][c];
    for (int s = 0; s < show.virtualSeqCount.load(); ++s)
        for (int f = 0; f < show.virtualSeqs[s].frameCount; ++f)
            orInto(show.virtualSeqs[s].frames[f]);
    std::memcpy(out, marks, sizeof marks);
    return CountMarked(out);
}

}  // namespace bench
