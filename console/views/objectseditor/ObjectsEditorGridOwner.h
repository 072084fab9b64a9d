#pragma once
// What the objects editor's channel grid asks of the editor that hosts it. The grid tells the editor
// each pick as it happens, synchronously, on the user-interface thread; the editor outlives the grid.
#include <cstdint>

struct ShowObject;

// The channel of a pick: 0..511, or EDITOR_GRID_NO_CHANNEL when there is none.
inline constexpr int EDITOR_GRID_NO_CHANNEL = 0xFFFF;

// What a clear cleared: the first channel and the range end, or the second channel.
inline constexpr int EDITOR_GRID_CLEARED_FIRST = 1;
inline constexpr int EDITOR_GRID_CLEARED_SECOND = 64;

class IObjectsEditorGridOwner {
public:
    virtual ~IObjectsEditorGridOwner() = default;

    // The show the grid paints (null: the grid paints its background only).
    virtual const ShowObject* GridShow() const = 0;

    // A plain click picked channel (the level is the displayed cue's level of it, 0 for none).
    virtual void OnGridFirstChannel(int channel, int level) = 0;
    // An Alt click picked the second channel.
    virtual void OnGridSecondChannel(int channel, int level) = 0;
    // A Shift or Ctrl click (or a double click) moved the end of the range.
    virtual void OnGridRangeEnd(int channel, int level) = 0;
    // The grid cleared its marks: EDITOR_GRID_CLEARED_FIRST or EDITOR_GRID_CLEARED_SECOND.
    virtual void OnGridChannelsCleared(int which) = 0;
};
