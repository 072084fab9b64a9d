/*
 * Edits one working move record and copies it whole to and from the show's move table, while
 * lending the device's pan and tilt outputs to a pen stroke or a preview. Load fills the working
 * move; Add and Modify write it back. A stroke runs BeginStroke, StrokePoint, EndStroke, and the
 * pad state keeps it and Play from overlapping. Ending either one leaves its outputs held, so
 * ReleaseOutputs has to follow, which the destructor ensures. Shared show and store data is
 * touched inside a TransportAccess scope.
 */
#include "console/views/devchaneditor/moveeditor/MoveEditorModel.h"

#include "console/core/PlaybackGuard.h"
#include "console/devices/MoverRuntime.h"
#include "console/records/ConsoleStore.h"
#include "console/records/ShowObject.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed by list entry, so the order must match ListEntryOfFlags, its inverse.
constexpr uint32_t kModes[4] = {MOVE_MODE_SINGLE, MOVE_MODE_FORREV, MOVE_MODE_SLOOP, MOVE_MODE_FRLOOP};

int BoundedCount(const ShowObject* show)
{
    // Without a show or table the count is 0, so a caller's index check fails before it
    // dereferences either.
    if (show == nullptr || show->moveTables == nullptr) {
        return 0;
    }
    return std::clamp<int32_t>(show->moveTableCount, 0, MAX_MOVE_TABLES);
}

// A device output of universe u, address a (+ offset), inside the 1,024-byte frame or -1.
int OutputIndex(int universe, int address, int offset)
{
    const int a = address + offset;
    // The offset is added before the check: address 511 with offset 1 gives 512 and is refused,
    // rather than landing on the first byte of universe 1.
    if (universe < 0 || universe > 1 || a < 0 || a > 511) {
        return -1;
    }
    return universe * 512 + a;
}

}  // namespace

uint32_t ModeOfListEntry(int entry)
{
    return kModes[std::clamp(entry, 0, 3)];
}

int ListEntryOfFlags(uint32_t flags)
{
    // Bit 0x1 wins if both direction bits are set; 0x4 then picks the looping entry, so 0x105
    // gives 2.
    if (flags & 0x1) {
        return (flags & 0x4) ? 2 : 0;
    }
    if (flags & 0x2) {
        return (flags & 0x4) ? 3 : 1;
    }
    return 0;
}

uint32_t WithMode(uint32_t flags, int entry)
{
    // Only the mode bits are replaced: 0x101 with entry 2 becomes 0x105.
    return (flags & ~MOVE_MODE_MASK) | ModeOfListEntry(entry);
}

MoveEditorModel::MoveEditorModel(MoveEditorHost& host, const MoveDeviceBlock& block)
    : m_host(host), m_block(block), m_working(new MoveTableRecord{})
{
    ResetMove(*m_working, m_block);
}

MoveEditorModel::~MoveEditorModel()
{
    // The release works through the host, which must therefore outlive the model.
    ReleaseOutputs();
    delete m_working;
}

void MoveEditorModel::SetModified()
{
    // Takes no guard itself; Add, Modify and Delete call it inside their own scope.
    if (ShowObject* show = m_host.Show()) {
        MarkShowModified(*show);
    }
}

int MoveEditorModel::MoveCount()
{
    TransportAccess access(m_host.Guard());
    return BoundedCount(m_host.Show());
}

void MoveEditorModel::MoveName(int i, char (&out)[32])
{
    // Clearing all 32 bytes first leaves the last two zero after the 30-byte copy, which
    // terminates the name.
    std::memset(out, 0, sizeof out);
    TransportAccess access(m_host.Guard());
    const ShowObject* show = m_host.Show();
    if (i >= 0 && i < BoundedCount(show)) {
        std::memcpy(out, show->moveTables[i].name, 30);  // at most 30 characters, terminated
    }
}

bool MoveEditorModel::Load(int index)
{
    // A reset touches only the working move, so it needs no guard.
    if (index < 0) {
        ResetMove(*m_working, m_block);
        return true;
    }
    {
        TransportAccess access(m_host.Guard());
        const ShowObject* show = m_host.Show();
        if (index < BoundedCount(show)) {
            std::memcpy(m_working, &show->moveTables[index], sizeof *m_working);
            // A damaged count is bounded in the copy alone; the show's record keeps its value.
            // 5000 becomes 2048 and -1 becomes 0.
            m_working->pointCount = BoundedPointCount(*m_working);
            m_working->name[31] = 0;
            return true;
        }
    }
    // The inner scope has ended, so the guard is not held while the box is up.
    m_host.ErrorBox(kMoveLoadFailed);
    return false;
}

int MoveEditorModel::Add(const char* name)
{
    int index = -1;
    {
        TransportAccess access(m_host.Guard());
        ShowObject* show = m_host.Show();
        const int count = BoundedCount(show);
        // The null checks are needed here: a missing show counts as 0 moves, which would pass the
        // limit test.
        if (show != nullptr && show->moveTables != nullptr && count < MAX_MOVE_TABLES) {
            MoveTableRecord& r = show->moveTables[count];
            std::memcpy(&r, m_working, sizeof r);
            // Drops the name copied with the working move and guarantees a terminator after at
            // most 30 new characters.
            std::memset(r.name, 0, sizeof r.name);
            std::strncpy(r.name, name, 30);
            // The count is written from the bounded value, so a damaged -3 becomes 1 after the
            // add.
            show->moveTableCount = count + 1;
            index = count;
            SetModified();
        }
    }
    if (index < 0) {
        m_host.ErrorBox(kMoveAddFailed);
    }
    return index;
}

bool MoveEditorModel::Modify(int index, const char* name)
{
    bool done = false;
    {
        TransportAccess access(m_host.Guard());
        ShowObject* show = m_host.Show();
        if (index >= 0 && index < BoundedCount(show)) {
            MoveTableRecord& r = show->moveTables[index];
            std::memcpy(&r, m_working, sizeof r);
            std::memset(r.name, 0, sizeof r.name);
            std::strncpy(r.name, name, 30);
            done = true;
            SetModified();
        }
    }
    if (!done) {
        m_host.ErrorBox(kMoveModifyFailed);
    }
    return done;
}

int MoveEditorModel::Delete(int index)
{
    int count = -1;
    {
        TransportAccess access(m_host.Guard());
        ShowObject* show = m_host.Show();
        const int n = BoundedCount(show);
        if (index >= 0 && index < n) {
            // Closes the gap: deleting index 0 of 3 shifts two records down, and deleting the last
            // shifts none.
            std::memmove(&show->moveTables[index], &show->moveTables[index + 1],
                         sizeof(MoveTableRecord) * static_cast<size_t>(n - index - 1));
            // Without this the vacated slot would keep a duplicate of the last move.
            std::memset(&show->moveTables[n - 1], 0, sizeof(MoveTableRecord));
            show->moveTableCount = n - 1;
            count = n - 1;
            SetModified();
        }
    }
    if (count < 0) {
        m_host.ErrorBox(kMoveDeleteFailed);
        return -2;
    }
    // Selects the move before the deleted one: index 2 of 3 gives 1, index 0 of 2 stays 0.
    return count == 0 ? -1 : std::max(0, index - 1);
}

void MoveEditorModel::BeginStroke()
{
    ConsoleStore& store = m_host.Store();
    // A move loaded into the editor may carry another device's addressing, so the stroke stamps
    // this device's over it.
    m_working->channel = m_block.channel;
    m_working->flags = static_cast<uint32_t>(m_block.flags);
    m_working->panUniverse = m_block.panUniverse;
    m_working->panAddress = m_block.panAddress;
    m_working->tiltUniverse = m_block.tiltUniverse;
    m_working->tiltAddress = m_block.tiltAddress;
    const bool wide = (m_block.flags & MOVE_FLAG_16BIT) != 0;
    {
        TransportAccess access(m_host.Guard());
        // Kept in the store so that ReleaseOutputs can find the same bytes again.
        store.moverPadTarget[0] = m_block.panUniverse;
        store.moverPadTarget[1] = m_block.panAddress;
        store.moverPadTarget[2] = m_block.tiltAddress;
        store.moverPadTarget[3] = wide ? 1 : 0;
        for (int address : {int{m_block.panAddress}, int{m_block.tiltAddress}}) {
            // A 16-bit device also takes the fine byte after each address: pan 12 and tilt 14 hold
            // 12 to 15.
            for (int offset = 0; offset <= (wide ? 1 : 0); ++offset) {
                const int o = OutputIndex(m_block.panUniverse, address, offset);
                if (o >= 0) {
                    store.moverMask[o] = 1;
                }
            }
        }
        m_strokeTargetSet = true;
        // Set in the same guarded scope as the target and mask, so a tick sees all three together.
        m_host.PadState().store(MOVER_PAD_RECORDING);
    }
    m_recording = true;
    m_limitShown = false;
}

bool MoveEditorModel::StrokePoint(int x, int y, MovePadRaster& raster)
{
    // Points that arrive after the limit stop here, without a second box.
    if (!m_recording) {
        return false;
    }
    if (!AddRecordedPoint(*m_working, raster, x, y)) {
        // Called before this method takes the guard, because EndStroke takes it itself.
        EndStroke();
        if (!m_limitShown) {
            m_limitShown = true;
            m_host.WarnBox(kMoveLimitReached);
        }
        return false;
    }
    // The levels come from the point just stored, as 16-bit values, not from the raw pad
    // coordinates.
    const int n = m_working->pointCount - 1;
    const uint16_t pan = m_working->pan[n], tilt = m_working->tilt[n];
    ConsoleStore& store = m_host.Store();
    const bool wide = (m_block.flags & MOVE_FLAG_16BIT) != 0;
    TransportAccess access(m_host.Guard());
    auto put = [&](int address, int offset, uint8_t value) {
        const int o = OutputIndex(m_block.panUniverse, address, offset);
        if (o >= 0) {
            store.moverLevels[o] = value;
        }
    };
    put(m_block.panAddress, 0, static_cast<uint8_t>(pan >> 8));
    put(m_block.tiltAddress, 0, static_cast<uint8_t>(tilt >> 8));
    if (wide) {
        put(m_block.panAddress, 1, static_cast<uint8_t>(pan & 0xFF));
        put(m_block.tiltAddress, 1, static_cast<uint8_t>(tilt & 0xFF));
    }
    return true;
}

void MoveEditorModel::EndStroke()
{
    if (!m_recording) {
        return;
    }
    // The mask and levels stay as they are, so the device holds its last position.
    m_recording = false;
    TransportAccess access(m_host.Guard());
    m_host.PadState().store(MOVER_PAD_IDLE);
}

bool MoveEditorModel::Play()
{
    if (Busy()) {
        return false;
    }
    ConsoleStore& store = m_host.Store();
    DeviceCueMoverLink link{};
    link.moveIndex = 0;
    link.linkFlags = 0;
    link.channel = m_block.channel;
    link.moveTime = m_working->time;
    link.dimmerAddress = 255;
    link.dimmerIs16Bit = 0;
    // Above 511, so it marks an axis for which no usable address was found.
    link.panAddress = 0xFFFF;
    link.tiltAddress = 0xFFFF;
    const int ch = m_block.channel;
    TransportAccess access(m_host.Guard());
    // Channels count from 1, the device array from 0. Without a matching device the move is still
    // loaded, with both addresses left at 0xFFFF.
    if (ch >= 1 && ch <= CONSOLE_CHANNELS && store.devices[ch - 1].channel != 0) {
        const LiveDeviceRecord& d = store.devices[ch - 1];
        link.universe = d.universe <= 1 ? d.universe : 0;
        const int count = std::min<int>(d.parameterCount, DEVICE_MAX_PARAMETERS);
        // Walking downwards lets the lowest index win: with pan at parameters 1 and 3, parameter 1
        // is kept.
        for (int k = count - 1; k >= 0; --k) {
            if (d.parameters[k].kind == PARAM_KIND_PAN && d.addresses[k] <= 511) {
                link.panAddress = d.addresses[k];
            }
            if (d.parameters[k].kind == PARAM_KIND_TILT && d.addresses[k] <= 511) {
                link.tiltAddress = d.addresses[k];
            }
        }
    }
    // Loading, starting and the state change share one guarded scope, so no tick meets a
    // half-filled slot.
    LoadMover(store.previewMoverSlot, -1, link, *m_working, 0, 0);
    m_previewLoaded = true;
    StartMover(store.previewMoverSlot);
    m_host.PadState().store(MOVER_PAD_PREVIEW);
    return true;
}

void MoveEditorModel::Stop()
{
    TransportAccess access(m_host.Guard());
    // Only a preview is stopped; a stroke being recorded keeps its state.
    if (m_host.PadState().load() == MOVER_PAD_PREVIEW) {
        m_host.PadState().store(MOVER_PAD_IDLE);
    }
}

void MoveEditorModel::ReleaseOutputs()
{
    ConsoleStore& store = m_host.Store();
    m_recording = false;
    TransportAccess access(m_host.Guard());
    m_host.PadState().store(MOVER_PAD_IDLE);
    if (m_previewLoaded) {
        // Uses the slot's own table, since the working move may have changed after Play.
        ResetPanTiltOutputs(store.previewMoverSlot, store.previewMoverSlot.table);
        m_previewLoaded = false;
    }
    if (m_strokeTargetSet) {
        const bool wide = store.moverPadTarget[3] != 0;
        for (int address : {int{store.moverPadTarget[1]}, int{store.moverPadTarget[2]}}) {
            for (int offset = 0; offset <= (wide ? 1 : 0); ++offset) {
                const int o = OutputIndex(store.moverPadTarget[0], address, offset);
                if (o >= 0) {
                    store.moverMask[o] = 0;
                }
            }
        }
        // With both flags cleared, a further call, such as the destructor's, only stores the idle
        // state again.
        m_strokeTargetSet = false;
    }
}
