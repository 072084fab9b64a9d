/*
 * Reads and changes the device cues of a show for the cue editor and the mover link dialog. Cell
 * texts and stores work directly on the show's table, each checking its index against
 * DeviceCueCount first. Mover links take a longer path: ReadMoverLinks copies a cue's links into a
 * block, SetMoverLink checks and changes that block alone, and WriteMoverLinks puts it back. Until
 * that last call the show keeps its old links.
 */
#include "console/views/devicecues/DeviceCueEditOps.h"

#include "console/devices/DeviceCueRowModel.h"
#include "console/devices/DeviceSubMLoaderRules.h"
#include "console/screen/StockEditCallbacks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Widths and titles are indexed by DeviceCuesEditorColumn, so all three must keep the same order.
const int DEVICE_CUES_EDITOR_COLUMN_WIDTHS[DCE_COLUMN_COUNT] = {4, 64, 200, 48, 64, 60, 60, 60, 60, 60};
const char* const DEVICE_CUES_EDITOR_COLUMN_TITLES[DCE_COLUMN_COUNT] = {"",      "Cue", "Name", "MiB",  "Link",
                                                                        "Twait", "Din", "Tin",  "Dout", "Tout"};

double ScreenSizeScale(int screenSizeClass)
{
    return 1.0 + 0.125 * std::clamp(screenSizeClass, 0, 3);
}

int DeviceCuesEditorColumnWidth(int column, int screenSizeClass)
{
    if (column < 0 || column >= DCE_COLUMN_COUNT)
        return 0;
    // Column 2 in class 1 gives 200 * 1.125 = 225; a width of 60 gives 67.5, which rounds to 68.
    return static_cast<int>(std::lround(DEVICE_CUES_EDITOR_COLUMN_WIDTHS[column] * ScreenSizeScale(screenSizeClass)));
}

// The clamp keeps loops and index checks inside the table whatever the stored count says; a
// negative count reads as 0.
int DeviceCueCount(const ShowObject& show)
{
    return show.deviceCues.load() != nullptr ? std::clamp(show.deviceCueCount.load(), 0, MAX_DEVICE_CUES) : 0;
}

namespace {

std::string TimeText(uint16_t tenths)
{
    char text[CUE_TIME_TEXT_SIZE];
    return FormatDeviceCueTime(tenths, text);
}

// Index 0 is refused because the editor shows no text for that row; it only lends its out-times to
// row 1.
bool EditableIndex(const ShowObject& show, int index)
{
    return index >= 1 && index < DeviceCueCount(show);
}

int SharedCueCount(const ShowObject& show)
{
    const int cues = show.cues.load() != nullptr ? std::clamp(show.cueCount.load(), 0, MAX_CUES) : 0;
    return std::min(cues, DeviceCueCount(show));
}

// The input need not end in a zero byte. At most size - 1 bytes are copied over a cleared field,
// so the result is terminated and no old characters remain behind a shorter name.
void CopyName(char* out, std::size_t size, const char* in, std::size_t inSize)
{
    std::memset(out, 0, size);
    std::memcpy(out, in, std::min(strnlen(in, inSize), size - 1));
}

}  // namespace

std::string DeviceCueCellText(const ShowObject& show, int row, int column)
{
    if (row < 1 || row >= DeviceCueCount(show))
        return {};
    const DeviceCueRecord* cues = show.deviceCues.load();
    const DeviceCueRecord& cue = cues[row];
    // The out-times shown on a row belong to the cue being left: row 5 shows those of device cue
    // 4. Starting at row 1 keeps row - 1 valid.
    const DeviceCueRecord& previous = cues[row - 1];
    switch (column) {
    case DCE_COL_CUE: {
        // Written as a negated range so that a NaN number gives an empty cell too.
        if (!(cue.number > 0.0F && cue.number < 10000.0F))
            return {};
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", double(cue.number));
        return text;
    }
    case DCE_COL_NAME:
        return std::string(cue.name, strnlen(cue.name, sizeof cue.name));
    case DCE_COL_MIB:
        return cue.moveInBlackUsed != 0 ? "x" : " ";
    case DCE_COL_LINK: {
        char text[256];
        return FormatCueLinkText(cue.link, text);
    }
    case DCE_COL_WAIT:
        return TimeText(cue.waitTime);
    case DCE_COL_IN_DELAY:
        return TimeText(cue.inDelay);
    case DCE_COL_IN_TIME:
        return TimeText(cue.inTime);
    case DCE_COL_OUT_DELAY:
        return TimeText(previous.outDelay);
    case DCE_COL_OUT_TIME:
        return TimeText(previous.outTime);
    default:
        return {};
    }
}

bool StoreDeviceCueName(ShowObject& show, int index, const std::string& cp1252)
{
    if (!EditableIndex(show, index))
        return false;
    DeviceCueRecord& cue = show.deviceCues.load()[index];
    CopyName(cue.name, sizeof cue.name, cp1252.c_str(), cp1252.size());
    return true;
}

float DeviceCueLinkToStore(const DeviceCueRecord& cue, float entered)
{
    return cue.moverLinkCount == 0 ? 0.0F : entered;
}

bool StoreDeviceCueLink(ShowObject& show, int index, float link)
{
    if (!EditableIndex(show, index))
        return false;
    show.deviceCues.load()[index].link = link;
    return true;
}

bool DeviceCueLinkEntryAccepted(const ShowObject& show, float entered)
{
    // Tested before the range check, so the mover-link value is accepted whatever number it has.
    if (entered == CUE_LINK_V)
        return true;
    if (!(entered >= 0.0F && entered < 10000.0F))
        return false;
    if (entered == 0.0F)
        return true;
    const DeviceCueRecord* cues = show.deviceCues.load();
    // The comparison is exact, so the entry must give the same float as the stored cue number.
    for (int i = 0; i < DeviceCueCount(show); ++i)
        if (cues[i].number == entered)
            return true;
    return false;
}

// In-times go to cue i but out-times to cue i - 1, the pairing DeviceCueCellText shows. With 4
// shared cues, i runs from 1 to 3: in-times reach cues 1 to 3, out-times cues 0 to 2, and device
// cue 3 keeps its own out-times. The return value is 3.
int SetPrimaryFieldsToAllCues(ShowObject& show)
{
    const int n = SharedCueCount(show);
    const CueRecord* cues = show.cues.load();
    DeviceCueRecord* devices = show.deviceCues.load();
    for (int i = 1; i < n; ++i) {
        CopyName(devices[i].name, sizeof devices[i].name, cues[i].text, sizeof cues[i].text);
        devices[i].waitTime = cues[i].wait;
        devices[i].inDelay = cues[i].defaultInDelay;
        devices[i].inTime = cues[i].defaultInTime;
        devices[i - 1].outDelay = cues[i - 1].defaultOutDelay;
        devices[i - 1].outTime = cues[i - 1].defaultOutTime;
    }
    return std::max(n - 1, 0);
}

int ClearFieldsToAllCues(ShowObject& show)
{
    const int n = SharedCueCount(show);
    DeviceCueRecord* devices = show.deviceCues.load();
    for (int i = 1; i < n; ++i)
        std::memset(devices[i].name, 0, sizeof devices[i].name);
    return std::max(n - 1, 0);
}

uint16_t CountUsedLinks(const MoverLinkBlock& block)
{
    return static_cast<uint16_t>(std::count_if(std::begin(block.links), std::end(block.links),
                                               [](const DeviceCueMoverLink& link) { return link.channel != 0; }));
}

bool ReadMoverLinks(const ShowObject& show, int index, MoverLinkBlock& block)
{
    // Cleared before the index check, so a failed read cannot leave another cue's links in the
    // caller's block.
    block = MoverLinkBlock{};
    if (index < 0 || index >= DeviceCueCount(show))
        return false;
    const DeviceCueRecord& cue = show.deviceCues.load()[index];
    block.count = static_cast<uint16_t>(cue.moverLinkCount);
    std::memcpy(block.links, cue.moverLinks, sizeof block.links);
    return true;
}

bool WriteMoverLinks(ShowObject& show, int index, const MoverLinkBlock& block)
{
    if (index < 0 || index >= DeviceCueCount(show))
        return false;
    DeviceCueRecord& cue = show.deviceCues.load()[index];
    // The count is stored as the block gives it, not recounted, so whoever edits the links must
    // update it first.
    cue.moverLinkCount = static_cast<int16_t>(block.count);
    std::memcpy(cue.moverLinks, block.links, sizeof cue.moverLinks);
    return true;
}

const char* MoverLinkRefusalText(MoverLinkRefusal refusal)
{
    switch (refusal) {
    case MoverLinkRefusal::NotADevice:
        return LoaderRefusalText(LoaderRefusal::NotADevice);
    case MoverLinkRefusal::NoPanTilt:
        return LoaderRefusalText(LoaderRefusal::NoPanTilt);
    case MoverLinkRefusal::AlreadyLinked:
        // The escapes are Windows-1252 bytes for the accented letters.
        return "\nDevice d\xe9j\xe0 utilis\xe9 dans ce Cue.";
    case MoverLinkRefusal::NoPanTiltDimmer:
        return LoaderRefusalText(LoaderRefusal::NoPanTiltDimmer);
    case MoverLinkRefusal::MoveTimeTooLong:
        return LoaderRefusalText(LoaderRefusal::MoveTimeTooLong);
    case MoverLinkRefusal::None:
    case MoverLinkRefusal::NoMove:
        break;
    }
    return "";
}

// Every refusal returns before block is written, so the caller's links stay as they were. The
// order of the checks decides which reason is reported when several apply: a missing move comes
// first, then the channel, its pan/tilt, a duplicate, and last what BuildMoveEntry finds.
MoverLinkRefusal SetMoverLink(const ShowObject& show, const ConsoleStore& store, MoverLinkBlock& block,
                              const MoverLinkChoice& choice)
{
    if (choice.row < 0 || choice.row >= DEVICE_CUE_MOVER_LINKS || show.moveTables == nullptr || choice.moveIndex < 0 ||
        choice.moveIndex >= show.moveTableCount)
        return MoverLinkRefusal::NoMove;
    const int channelIndex = DeviceChannelIndex(store, choice.channel);
    if (channelIndex < 0)
        return MoverLinkRefusal::NotADevice;
    if (DeviceHasPanTilt(store, channelIndex) != 1)
        return MoverLinkRefusal::NoPanTilt;
    // The scan covers the chosen row as well, so a channel already linked there is refused until
    // that link is cleared.
    for (const DeviceCueMoverLink& link : block.links)
        if (link.channel == choice.channel)
            return MoverLinkRefusal::AlreadyLinked;
    // The submaster loader builds the same link for a move entry: one rule for both.
    LoaderChoices loader;
    loader.selection = choice.moveIndex;
    loader.channel = choice.channel;
    loader.moveTime = choice.moveTime;
    loader.moveInBlack = (choice.flags & MOVERLINK_MOVE_IN_BLACK) != 0;
    loader.keepOnEnding = (choice.flags & MOVERLINK_KEEP_ON_ENDING) != 0;
    loader.homeOnEnding = (choice.flags & MOVERLINK_HOME_ON_ENDING) != 0;
    DeviceSubMasterEntry entry{};
    // Repeats some of the checks above, but the missing dimmer and the move time are judged only
    // here. An invalid object counts as no move.
    switch (BuildMoveEntry(show, store, loader, entry)) {
    case LoaderRefusal::None:
        break;
    case LoaderRefusal::NotADevice:
        return MoverLinkRefusal::NotADevice;
    case LoaderRefusal::NoPanTilt:
        return MoverLinkRefusal::NoPanTilt;
    case LoaderRefusal::NoPanTiltDimmer:
        return MoverLinkRefusal::NoPanTiltDimmer;
    case LoaderRefusal::MoveTimeTooLong:
        return MoverLinkRefusal::MoveTimeTooLong;
    case LoaderRefusal::InvalidObject:
        return MoverLinkRefusal::NoMove;
    }
    // Recounting after the row is filled handles both cases: with 3 links, filling an empty row
    // gives 4, replacing a used one leaves 3.
    block.links[choice.row] = entry.move;
    block.count = CountUsedLinks(block);
    return MoverLinkRefusal::None;
}

uint16_t MoveTimeShown(const ShowObject& show, int moveIndex)
{
    if (show.moveTables != nullptr && moveIndex >= 0 && moveIndex < std::min(show.moveTableCount, MAX_MOVE_TABLES))
        return show.moveTables[moveIndex].time;
    return show.setup.defaultCrossfadeTime;
}

std::string MoverLinkRowText(const ShowObject& show, const MoverLinkBlock& block, int row)
{
    if (row < 0 || row >= DEVICE_CUE_MOVER_LINKS)
        return {};
    const DeviceCueMoverLink& link = block.links[row];
    char text[96];
    if (link.channel == 0) {
        std::snprintf(text, sizeof text, "%02d.", row + 1);
        return text;
    }
    std::string name;
    if (show.moveTables != nullptr && link.moveIndex < std::min(show.moveTableCount, MAX_MOVE_TABLES)) {
        const MoveTableRecord& move = show.moveTables[link.moveIndex];
        name.assign(move.name, strnlen(move.name, sizeof move.name));
    }
    // The name is appended outside the buffer, which therefore holds only the fixed part. Row 4
    // with channel 37 and the name Fan gives "05.  [37] Fan".
    std::snprintf(text, sizeof text, "%02d.  [%d] ", row + 1, int(link.channel));
    return text + name;
}

float MoverLinkCueNumber(const ShowObject& show, int index)
{
    return index >= 0 && index < DeviceCueCount(show) ? show.deviceCues.load()[index].number : -1.0F;
}
