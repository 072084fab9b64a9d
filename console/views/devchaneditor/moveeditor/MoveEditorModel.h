#pragma once
// The move editor's work on the show and the outputs, free of windows: the show's move table
// (store as new, overwrite, delete, load), the preview on the preview mover slot and the Free
// stroke's hold on the device's pan and tilt. Everything the playback tick reads (the move
// table, the preview slot, the mover override and its flags, the pad target) changes under the
// transport's guard, between ticks.
#include "console/devices/MovePadShapes.h"

#include <atomic>
#include <cstdint>

struct ConsoleStore;
struct ShowObject;
class PlaybackGuard;

class MoveEditorHost {
public:
    virtual ~MoveEditorHost() = default;
    virtual ConsoleStore& Store() = 0;
    virtual ShowObject* Show() = 0;
    virtual PlaybackGuard& Guard() = 0;
    // The clock's mover pad state (MoverPadState), read by the tick.
    virtual std::atomic<int32_t>& PadState() = 0;
    virtual void ErrorBox(const char* text) = 0;
    virtual void WarnBox(const char* text) = 0;
};

inline constexpr const char* kMoveAddFailed = "Erreur\nCr\xe9"
                                              "ation de DeviceMoveTable.";
inline constexpr const char* kMoveModifyFailed = "Erreur\nModification de DeviceMoveTable.";
inline constexpr const char* kMoveDeleteFailed = "Erreur\nSuppression de DeviceMoveTable.";
inline constexpr const char* kMoveLoadFailed = "Erreur.\nChargement Device Moves Table.";
inline constexpr const char* kMoveLimitReached = "\nLimit reached (2048 steps).";

// The mode list's entries 0..3 and the flags' low byte.
uint32_t ModeOfListEntry(int entry);
int ListEntryOfFlags(uint32_t flags);
// The working move's flags with the mode of a list entry (the 16-bit flag kept).
uint32_t WithMode(uint32_t flags, int entry);

class MoveEditorModel {
public:
    MoveEditorModel(MoveEditorHost& host, const MoveDeviceBlock& block);
    ~MoveEditorModel();
    MoveEditorModel(const MoveEditorModel&) = delete;
    MoveEditorModel& operator=(const MoveEditorModel&) = delete;

    MoveEditorHost& Host() { return m_host; }
    const MoveDeviceBlock& Block() const { return m_block; }
    MoveTableRecord& Working() { return *m_working; }
    // The show's move count, read bounded (0..1,024; none without a show).
    int MoveCount();
    // The name of move i (Windows-1252, at most 30 characters), empty outside the table.
    void MoveName(int i, char (&out)[32]);

    // Copies move index into the working move (its point count bounded); -1 resets the working
    // move from the device. False (kMoveLoadFailed shown) outside the table.
    bool Load(int index);
    // The working move stored under name (validated by the caller): the new index, -1 when the
    // table is full (kMoveAddFailed shown).
    int Add(const char* name);
    bool Modify(int index, const char* name);
    // The selection after the delete (-1 for an empty list), or -2 when refused.
    int Delete(int index);

    // A Free stroke: the device's pan and tilt follow the pen until EndStroke.
    void BeginStroke();
    // Appends a point and writes it to the device: false at the limit, which ends the stroke
    // (the limit box is shown once per stroke).
    bool StrokePoint(int x, int y, MovePadRaster& raster);
    void EndStroke();
    bool Recording() const { return m_recording; }

    // The preview: refused (false) while the pad is busy.
    bool Play();
    void Stop();
    bool Busy() { return m_host.PadState().load() != 0; }

    // Ends a stroke and the preview and releases every output they held (the editor's close).
    void ReleaseOutputs();

private:
    void SetModified();

    MoveEditorHost& m_host;
    MoveDeviceBlock m_block;
    MoveTableRecord* m_working;
    bool m_recording = false;
    bool m_strokeTargetSet = false;
    bool m_previewLoaded = false;
    bool m_limitShown = false;
};
