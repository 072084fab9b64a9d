/*
 * Shows the console's state as rows of small icons with the date and time, all derived from one
 * 64-bit atomic word. An event code is turned into bits to clear and set, and changes the word
 * without repainting; a later draw command reads the word once, picks the icons and paints them
 * into a memory bitmap, which Draw then copies to the window. The clock runs beside this: each
 * tick stores the current minute as a stamp that the painter turns into text, and every tenth tick
 * compares the show's autorun times. Icons and font must be ready before the slots are laid out,
 * since both sizes go into the layout.
 */
#include "console/screen/StateView.h"

#include "console/core/CueTransport.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowRecords.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/UiImageTable.h"

#include "platform/TestMode.h"
#include "ui/DrawingObjects.h"
#include "ui/ListControls.h"

#include <wx/dc.h>
#include <wx/menu.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

constexpr uint32_t DATE_COLOUR = 0xA0A0A0;
constexpr int MENU_ID_SHIFT = 0x1000;
constexpr uint32_t TIME_COLOUR = 0xFFA0A0;

// The sets' sizes and where each starts among the view icons (the status line's 47 start at 12;
// the group of five at 32 is not shown by this panel).
constexpr std::array<int, STATUS_ICON_SET_COUNT> SET_COUNTS = {3, 5, 4, 3, 5, 6, 3, 3, 4, 2, 4};
// Both arrays and m_sets are indexed by the value of StatusIconSet, so a new set needs its entry
// at the same index in each. The set at index 4 takes icons 27 to 31, and the next starts at 37,
// past the five that are left out.
constexpr std::array<int, STATUS_ICON_SET_COUNT> SET_FIRST_ICON = {12, 15, 20, 24, 27, 37, 43, 46, 49, 53, 55};

// A cell of the icon grid: columns count from 0, rows from 1, and LayoutSlots subtracts the 1
// again.
struct SlotPlace {
    int column;
    int row;  // 1..3
};
// Indexed by StatusSlot, so the order must follow that enum. Row 3 uses only the outer columns
// because the time stands in the middle of the bottom edge.
constexpr std::array<SlotPlace, STATUS_SLOT_COUNT> SLOT_PLACES = {{
    {0, 1},  // remote control
    {2, 1},  // DMX link
    {4, 1},  // sound
    {0, 2},  // file operation
    {1, 2},  // AutoSave
    {2, 2},  // audio control
    {3, 2},  // MIDI
    {4, 2},  // network
    {0, 3},  // show saved
    {4, 3},  // power
}};

// Null means the system clock. The pointer is atomic so that a source can be exchanged while a
// tick reads it.
std::atomic<StatusClockSource> g_clockSource{nullptr};

// Rounds to the nearest whole pixel, halves away from zero: 27.5 gives 28.
int Round(double value)
{
    return static_cast<int>(std::lround(value));
}

int Slot(StatusSlot slot)
{
    return static_cast<int>(slot);
}

// Returns false when no local time could be had; the caller then keeps the previous stamp and
// skips the autorun check.
bool ReadClock(std::tm& local)
{
    if (StatusClockSource source = g_clockSource.load(std::memory_order_acquire))
        return source(local);
    const std::time_t now = std::time(nullptr);
    // localtime_r writes into the caller's structure, where localtime would share one static
    // buffer between threads.
    return localtime_r(&now, &local) != nullptr;
}

// The minute of a local time in one word: year, month, day, hour, minute.
uint64_t PackMinute(const std::tm& t)
{
    // The lowest bit is always set, so a packed minute is never 0 and 0 can stand for a clock not
    // read yet. Seconds are left out, which makes two readings within one minute compare equal.
    return (static_cast<uint64_t>(t.tm_year & 0xFFFF) << 40) | (static_cast<uint64_t>(t.tm_mon & 0xFF) << 32) |
           (static_cast<uint64_t>(t.tm_mday & 0xFF) << 24) | (static_cast<uint64_t>(t.tm_hour & 0xFF) << 16) |
           (static_cast<uint64_t>(t.tm_min & 0xFF) << 8) | 1;
}

// Reverses PackMinute. Seconds, weekday and day of the year were not packed and come back as 0.
std::tm UnpackMinute(uint64_t stamp)
{
    std::tm t{};
    t.tm_year = static_cast<int>((stamp >> 40) & 0xFFFF);
    t.tm_mon = static_cast<int>((stamp >> 32) & 0xFF);
    t.tm_mday = static_cast<int>((stamp >> 24) & 0xFF);
    t.tm_hour = static_cast<int>((stamp >> 16) & 0xFF);
    t.tm_min = static_cast<int>((stamp >> 8) & 0xFF);
    // A negative value says that it is not known whether summer time applies.
    t.tm_isdst = -1;
    return t;
}

// What one event sets and clears (a flash goes through the flashes instead).
struct EventEffect {
    uint64_t set = 0;
    uint64_t clear = 0;
};

// Looks an event up by its exact value, not as a mask: 2 and 4 are events, but 6 matches no case
// and returns false, leaving effect as it was. The caller must not use effect after false.
bool EffectOf(uint64_t e, EventEffect& effect)
{
    const auto one = [&](uint64_t set, uint64_t clear) {
        effect = {set, clear};
        return true;
    };
    switch (e) {
    case 1:
        return one(0, STATUS_SHOW_FILE_ITEMS);
    case 2:
    case 4:
    case 8:
        // These events use their own bit of the word and exclude each other: event 4 sets bit 4
        // and clears the rest of the group, so at most one of the group remains.
        return one(e, STATUS_SHOW_FILE_ITEMS & ~e);
    case 16:
        return one(0, STATUS_SHOW_SAVED | STATUS_SHOW_NOT_SAVED);
    case 32:
        return one(STATUS_SHOW_SAVED, STATUS_SHOW_NOT_SAVED);
    case 64:
        return one(STATUS_SHOW_NOT_SAVED, STATUS_SHOW_SAVED);
    case 128:
        return one(0, STATUS_AUTOSAVE_ON | STATUS_AUTOSAVING);
    case 256:
        return one(STATUS_AUTOSAVE_ON, 0);
    case 512:
        return one(STATUS_AUTOSAVING, 0);
    case 1024:
        return one(0, STATUS_MIDI_ON | STATUS_MIDI_FLASHES);
    case 2048:
        return one(STATUS_MIDI_ON, STATUS_MIDI_FLASHES);
    case 0x4000:
        return one(0, STATUS_NET_ON | STATUS_NET_FLASHES | STATUS_NETWORK_LOST);
    case 0x8000:
        return one(STATUS_NET_ON, STATUS_NET_FLASHES | STATUS_NETWORK_LOST);
    case 0x40000:
        // The on bit is left alone here. The lost icon is chosen with or without it, and once the
        // loss is cleared the network shows as on again if it was on before.
        return one(STATUS_NETWORK_LOST, 0);
    case 0x80000:
        return one(0, STATUS_DMX_NO_OUTPUT | STATUS_DMX_ITEMS);
    case 0x100000:
        return one(STATUS_DMX_NO_OUTPUT, 0);
    case 0x200000:
    case 0x400000:
    case 0x800000:
        // STATUS_DMX_NO_OUTPUT is not cleared here; while it is set it hides these states, and the
        // latest of them appears when it goes.
        return one(e, STATUS_DMX_ITEMS & ~e);
    case 0x100000000:
        return one(0, STATUS_REMOTE_ITEMS);
    case 0x200000000:
    case 0x400000000:
        return one(e, STATUS_REMOTE_ITEMS & ~e);
    case 0x4000000000:
        return one(0, STATUS_SOUNDS_ON);
    case 0x8000000000:
        return one(STATUS_SOUNDS_ON, 0);
    case 0x100000000000:
        return one(0, STATUS_AUDIO_ITEMS);
    case 0x200000000000:
    case 0x400000000000:
    case 0x800000000000:
        return one(e, STATUS_AUDIO_ITEMS & ~e);
    // The three codes from here on each undo a single condition: this one clears what 512 (0x200)
    // sets, and the next two do the same for 0x40000 and 0x100000.
    case 0x8000000000200:
        return one(0, STATUS_AUTOSAVING);
    case 0x8000000040000:
        return one(0, STATUS_NETWORK_LOST);
    case 0x8000000100000:
        return one(0, STATUS_DMX_NO_OUTPUT);
    default:
        return false;
    }
}

// Clears and sets in one atomic step, so a reader never meets the state between the two, and bits
// changed meanwhile by another thread are kept. Set wins over clear: word 6 with clear 2 and set 8
// becomes 12.
void Change(std::atomic<uint64_t>& word, uint64_t clear, uint64_t set)
{
    uint64_t value = word.load(std::memory_order_relaxed);
    // A failed exchange loads the current word into value, so the next round works from fresh
    // bits.
    while (!word.compare_exchange_weak(value, (value & ~clear) | set, std::memory_order_acq_rel)) {
    }
}

// The reading is reset first, so it holds no leftovers when there is no reader or the reader
// fails.
bool ReadPower(StatusPowerReader reader, StatusPowerReading& reading)
{
    reading = {};
    return reader != nullptr && reader(reading);
}

StatusPowerReader g_menuPowerReader = nullptr;  // the panel's, for the menu text (UI thread)

}  // namespace

// --- what the word shows -------------------------------------------------------------------

StatusIconChoice ChooseStatusIcons(uint64_t w)
{
    StatusIconChoice c;
    c.icon.fill(-1);
    const auto put = [&](StatusSlot slot, StatusIconSet set, int icon) {
        // An index past the end of its set is dropped, and the slot stays empty.
        if (icon >= SET_COUNTS[static_cast<int>(set)])
            return;
        c.icon[Slot(slot)] = static_cast<int8_t>(icon);
        c.set[Slot(slot)] = set;
    };
    // The two mask slots do not go through put, so their sets have to be named here for the
    // painter.
    c.set[Slot(StatusSlot::FileOperation)] = StatusIconSet::FileOperation;
    c.set[Slot(StatusSlot::Saved)] = StatusIconSet::Saved;
    // Bit n of a mask stands for icon n of the set. The first of the three flags gives 2, which is
    // icon 1, and the third gives 8, which is icon 3.
    for (int i = 0; i < 3; ++i)
        if (w & (STATUS_SHOW_LOADING << i))
            c.fileIcons |= static_cast<uint8_t>(2u << i);
    if (w & STATUS_SHOW_SAVED)
        c.savedIcons |= 2;
    if (w & STATUS_SHOW_NOT_SAVED)
        c.savedIcons |= 4;

    // The saving bit alone shows nothing; it needs AutoSave to be on as well.
    const uint64_t autoSave = w & (STATUS_AUTOSAVE_ON | STATUS_AUTOSAVING);
    if (autoSave == STATUS_AUTOSAVE_ON)
        put(StatusSlot::AutoSave, StatusIconSet::AutoSave, 1);
    else if (autoSave == (STATUS_AUTOSAVE_ON | STATUS_AUTOSAVING))
        put(StatusSlot::AutoSave, StatusIconSet::AutoSave, 2);

    // The switch compares the whole group of bits, so a combination without a case of its own
    // leaves the slot empty. A flash without the on bit is therefore not shown.
    switch (w & (STATUS_MIDI_ON | STATUS_MIDI_FLASHES)) {
    case STATUS_MIDI_ON:
        put(StatusSlot::Midi, StatusIconSet::Midi, 1);
        break;
    case STATUS_MIDI_ON | STATUS_MIDI_OUT:
        put(StatusSlot::Midi, StatusIconSet::Midi, 2);
        break;
    case STATUS_MIDI_ON | STATUS_MIDI_IN:
        put(StatusSlot::Midi, StatusIconSet::Midi, 3);
        break;
    default:
        break;
    }

    switch (w & (STATUS_NET_ON | STATUS_NET_FLASHES | STATUS_NETWORK_LOST)) {
    case STATUS_NET_ON:
        put(StatusSlot::Network, StatusIconSet::Network, 1);
        break;
    case STATUS_NET_ON | STATUS_NET_OUT:
        put(StatusSlot::Network, StatusIconSet::Network, 2);
        break;
    case STATUS_NET_ON | STATUS_NETWORK_ACTIVITY:
        put(StatusSlot::Network, StatusIconSet::Network, 3);
        break;
    case STATUS_NETWORK_LOST:
    case STATUS_NETWORK_LOST | STATUS_NET_ON:
        put(StatusSlot::Network, StatusIconSet::Network, 4);
        break;
    default:
        break;
    }

    // Missing output comes first and covers whatever state the other DMX bits hold.
    if (w & STATUS_DMX_NO_OUTPUT)
        put(StatusSlot::Dmx, StatusIconSet::Dmx, 1);
    else if ((w & STATUS_DMX_ITEMS) == STATUS_DMX_INIT)
        put(StatusSlot::Dmx, StatusIconSet::Dmx, 2);
    else if ((w & STATUS_DMX_ITEMS) == STATUS_DMX_OK)
        put(StatusSlot::Dmx, StatusIconSet::Dmx, 3);
    else if ((w & STATUS_DMX_ITEMS) == STATUS_DMX_ERROR)
        put(StatusSlot::Dmx, StatusIconSet::Dmx, 4);

    // The order is that of the icons in the power set, from icon 1 on; reordering the list would
    // change which picture is shown.
    constexpr uint64_t POWER[] = {STATUS_POWER_BATTERY_HIGH, STATUS_POWER_BATTERY_LOW, STATUS_POWER_BATTERY_CRITICAL,
                                  STATUS_POWER_MAINS_CHARGING, STATUS_POWER_MAINS};
    for (int i = 0; i < 5; ++i)
        if ((w & STATUS_POWER_ITEMS) == POWER[i])
            put(StatusSlot::Power, StatusIconSet::Power, i + 1);

    switch (w & STATUS_REMOTE_ITEMS) {
    case STATUS_REMOTE_MODE1:
        put(StatusSlot::Remote, StatusIconSet::RemoteMode1, 1);
        break;
    case STATUS_REMOTE_MODE1 | STATUS_REMOTE_IN:
        put(StatusSlot::Remote, StatusIconSet::RemoteMode1, 2);
        break;
    case STATUS_REMOTE_MODE2:
        put(StatusSlot::Remote, StatusIconSet::RemoteMode2, 1);
        break;
    case STATUS_REMOTE_MODE2 | STATUS_REMOTE_IN:
        put(StatusSlot::Remote, StatusIconSet::RemoteMode2, 2);
        break;
    default:
        // Without a listed combination this slot still gets a picture, icon 0 of the first mode's
        // set, where the other slots stay empty.
        put(StatusSlot::Remote, StatusIconSet::RemoteMode1, 0);
        break;
    }

    if (w & STATUS_SOUNDS_ON)
        put(StatusSlot::Sound, StatusIconSet::Sound, 1);
    switch (w & STATUS_AUDIO_ITEMS) {
    case STATUS_AUDIO_MODE1:
        put(StatusSlot::Audio, StatusIconSet::Audio, 1);
        break;
    case STATUS_AUDIO_MODE2:
        put(StatusSlot::Audio, StatusIconSet::Audio, 2);
        break;
    case STATUS_AUDIO_MODE3:
        put(StatusSlot::Audio, StatusIconSet::Audio, 3);
        break;
    default:
        break;
    }
    return c;
}

// Turns a reading into at most one power bit, and into 0 when nothing was read or the line state
// is neither 0 nor 1. The caller clears the whole group first, so 0 leaves the power slot empty.
uint64_t StatusPowerItem(const StatusPowerReading& r, bool read)
{
    if (!read)
        return 0;
    // 255 has the charging bit 8 set too, so it has to be ruled out before that bit is tested.
    // Flag 9 on mains counts as charging, flag 1 as plain mains.
    if (r.acLine == 1)
        return (r.batteryFlag != 255 && (r.batteryFlag & 8)) ? STATUS_POWER_MAINS_CHARGING : STATUS_POWER_MAINS;
    if (r.acLine == 0) {
        if (r.batteryFlag == 0 || (r.batteryFlag & 1))
            return STATUS_POWER_BATTERY_HIGH;
        if (r.batteryFlag & 2)
            return STATUS_POWER_BATTERY_LOW;
        if (r.batteryFlag & 4)
            return STATUS_POWER_BATTERY_CRITICAL;
    }
    return 0;
}

void FormatStatusPowerText(const StatusPowerReading& r, bool read, char (&text)[64])
{
    // Written first, so each path that finds no usable state can leave it standing.
    std::snprintf(text, sizeof text, "Power :  ???");
    if (!read)
        return;
    const int percent = r.percent;
    // On battery at 57 percent with flag 2 the text is "Power :  57% / Low". Flag 0 reads "Normal"
    // here, though it shares the icon of a high battery.
    if (r.acLine == 0) {
        const char* level = nullptr;
        if (r.batteryFlag & 1)
            level = "High";
        else if (r.batteryFlag == 0)
            level = "Normal";
        else if (r.batteryFlag & 2)
            level = "Low";
        else if (r.batteryFlag & 4)
            level = "Critical";
        if (level != nullptr && r.batteryFlag != 255)
            std::snprintf(text, sizeof text, "Power :  %d%% / %s", percent, level);
    } else if (r.acLine == 1) {
        if (r.batteryFlag != 255 && (r.batteryFlag & 8))
            std::snprintf(text, sizeof text, "Power :  %d%% / Charging", percent);
        else
            std::snprintf(text, sizeof text, "Power :  AC line");
    }
}

void SetStatusClockSource(StatusClockSource source)
{
    g_clockSource.store(source, std::memory_order_release);
}

void FormatStatusDate(const std::tm& local, char (&text)[64])
{
    // The user's LC_TIME as it is now (the date is made once a minute).
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    // newlocale fails when the user's locale is not installed; the "C" locale then still gives a
    // date.
    if (locale == static_cast<locale_t>(0))
        locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    // A result of 0 means that the date did not fit, and the buffer's content is then undefined,
    // so it is made an empty string.
    if (locale == static_cast<locale_t>(0) || strftime_l(text, sizeof text, "%x", &local, locale) == 0)
        text[0] = '\0';
    if (locale != static_cast<locale_t>(0))
        freelocale(locale);
}

void FormatStatusTime(const std::tm& local, char (&text)[64])
{
    if (std::strftime(text, sizeof text, "%H:%M", &local) == 0)
        text[0] = '\0';
}

// Builds one menu line from the given word; the power line is the exception and reads the supply
// itself. An unknown item, or DMX without any state bit, gives an empty text.
void FormatStatusMenuText(int item, uint64_t w, char (&text)[64])
{
    const char* t = "";
    switch (item) {
    case IDM_STATUS_DMX:
        if (w & STATUS_DMX_NO_OUTPUT)
            t = "DMX :  No";
        else if (w & STATUS_DMX_INIT)
            t = "DMX :  Init";
        else if (w & STATUS_DMX_OK)
            t = "DMX :  Ok";
        else if (w & STATUS_DMX_ERROR)
            t = "DMX :  Err";
        break;
    case IDM_STATUS_SHOW:
        t = (w & STATUS_SHOW_NOT_SAVED) ? "SHOW :  Not Saved" : "SHOW :  Saved";
        break;
    case IDM_STATUS_AUTOSAVE:
        t = (w & STATUS_AUTOSAVE_ON) ? "AutoSave :  ON" : "AutoSave :  OFF";
        break;
    case IDM_STATUS_NETWORK:
        t = (w & STATUS_NET_ON) ? "Network  :  ON" : "Network  :  OFF";
        break;
    case IDM_STATUS_MIDI:
        t = (w & STATUS_MIDI_ON) ? "Midi :  ON" : "Midi :  OFF";
        break;
    case IDM_STATUS_POWER: {
        StatusPowerReading reading;
        const bool read = ReadPower(g_menuPowerReader, reading);
        FormatStatusPowerText(reading, read, text);
        // The power text is already in the buffer; going on would overwrite it with the empty t.
        return;
    }
    default:
        break;
    }
    std::snprintf(text, sizeof text, "%s", t);
}

// --- the panel -----------------------------------------------------------------------------

CQZNXStateView::CQZNXStateView() = default;

CQZNXStateView::~CQZNXStateView()
{
    // Does nothing if the panel was never created or has already been torn down.
    OnDestroy();
}

bool CQZNXStateView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, const StatusLineParts& parts)
{
    // Kept before the window exists, because OnCreate already uses the word and the power reader.
    m_parts = parts;
    if (!CQZNX_View::CreateOverPlaceholder(parent, placeholderId))
        return false;
    OnCreate();
    Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
        if (event.Id() != WM_CONSOLE_COMMAND) {
            // Messages of other kinds go on to other handlers.
            event.Skip();
            return;
        }
        if (event.WParam() == CONSOLE_CMD_DRAW_STATUS)
            DrawStatus();
        else
            event.SetResult(OnConsoleCommand(event.WParam(), event.LParam()));
    });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) {
        OnRButtonDown(event.GetPosition());
        event.Skip();
    });
    return true;
}

void CQZNXStateView::OnCreate()
{
    m_font = MakeListFont();
    m_black = *wxBLACK_BRUSH;
    const wxSize client = GetClientSize();
    // A bitmap needs at least one pixel each way, even if the window has no size yet. It is made
    // only here, at the client size of this moment.
    m_bitmap = wxBitmap(std::max(1, client.x), std::max(1, client.y));
    m_memory.SelectObject(m_bitmap);
    m_memory.SetFont(m_font);
    m_memory.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // The order matters: LayoutSlots measures the digit "0" with the font selected above and
    // centres the slots by the icon size found here.
    MakeIconSets();
    LayoutSlots();
    m_soundFlag.store(0);
    m_divider = 10;
    m_counter = 0;
    // There is one reader for the whole program, so the panel created last decides where the
    // menu's power text comes from.
    g_menuPowerReader = m_parts.powerReader;
    m_created = true;
    // Gives the first picture its date and time. It also counts as the first of the ten ticks up
    // to an autorun check.
    ClockTick();
    // The bitmap holds a picture from the start: the first paint may come before the first period.
    PaintInto(m_memory, m_parts.word != nullptr ? m_parts.word->load(std::memory_order_acquire) : 0);
}

void CQZNXStateView::MakeIconSets()
{
    const UiImageTable& images = TheUiImageTable();
    for (int s = 0; s < STATUS_ICON_SET_COUNT; ++s) {
        std::array<const wxIcon*, 6> icons{};
        for (int i = 0; i < SET_COUNTS[s] && i < 6; ++i) {
            const ui::OwnedIcon& icon = images.viewIcons[SET_FIRST_ICON[s] + i];
            // An icon that is missing is passed on as null, so the others keep their index in the
            // set.
            icons[i] = icon ? &icon.Get() : nullptr;
        }
        InitIconSet(m_sets[s], SET_COUNTS[s], icons);
        // A pack without the icons still lays the panel out at the icons' own size.
        if (m_sets[s].width <= 0 || m_sets[s].height <= 0) {
            m_sets[s].width = 16;
            m_sets[s].height = 16;
        }
    }
}

wxSize CQZNXStateView::IconSize(StatusIconSet set) const
{
    const IconSet& s = m_sets[static_cast<int>(set)];
    return wxSize(s.width, s.height);
}

// Date at the top, time at the bottom, and a grid of five columns and three rows from below the
// date to the lower edge. With a client of 200 x 100 and digits of 8 x 16, the date ends at 17, a
// cell is 40 x 28, and column 2 of row 1 is centred at (100, 31); a 16 pixel icon then starts at
// (92, 23).
void CQZNXStateView::LayoutSlots()
{
    const wxSize zero = m_memory.GetTextExtent("0");
    const int cx = zero.x, cy = zero.y;
    const wxSize client = GetClientSize();
    const int W = client.x, H = client.y;
    const int dateTop = cy / 10;
    const int dateBottom = dateTop + cy;
    // The two entries after the icon slots hold the date and the time.
    m_slots[STATUS_SLOT_COUNT] = wxRect(cx / 2, dateTop, W - cx / 2 - cx / 2, cy);
    const int timeBottom = H - cy / 10;
    m_slots[STATUS_SLOT_COUNT + 1] = wxRect((W - 5 * cx) / 2, timeBottom - cy, 5 * cx, cy);
    const int c = Round(W / 5.0);
    const int h = Round((H - dateBottom) / 3.0);
    // The DMX icons' size stands for all slots; an icon of another size is drawn from the same top
    // left corner.
    const wxSize icon = IconSize(StatusIconSet::Dmx);
    for (int k = 0; k < STATUS_SLOT_COUNT; ++k) {
        const int x = Round(c * 0.5) + SLOT_PLACES[k].column * c;
        const int y = dateBottom + (SLOT_PLACES[k].row - 1) * h + Round(h * 0.5);
        m_slots[k] = wxRect(x - icon.x / 2, y - icon.y / 2, icon.x, icon.y);
    }
}

void CQZNXStateView::OnDestroy()
{
    // Makes a second call harmless, as the destructor calls this again after an earlier teardown.
    if (!m_created)
        return;
    m_created = false;
    for (IconSet& set : m_sets) {
        for (wxIcon& icon : set.icons)
            icon = wxIcon();
        set.brush.Reset();
        set.count = 0;
    }
    // The bitmap has to leave the memory DC before it is released.
    m_memory.SelectObject(wxNullBitmap);
    m_bitmap = wxBitmap();
}

// One period of the clock: flashes are counted down first, then the time is read. True means that
// the minute changed and the texts are out of date.
bool CQZNXStateView::OnStatusClock()
{
    if (m_parts.flashes != nullptr)
        m_parts.flashes->CountDown();
    return ClockTick();
}

bool CQZNXStateView::ClockTick()
{
    std::tm local{};
    bool changed = false;
    const bool read = ReadClock(local);
    if (read) {
        const uint64_t stamp = PackMinute(local);
        // The exchange stores the new minute and compares it with the old one in a single step.
        // The first successful reading after a start counts as a change.
        changed = m_clockStamp.exchange(stamp, std::memory_order_acq_rel) != stamp;
    }
    // With a divider of 10 the counter runs 1 to 9 and returns to 0 on the tenth call, which is
    // the one that checks autorun.
    if (++m_counter >= m_divider)
        m_counter = 0;
    if (m_counter == 0 && read)
        CheckAutoRun(local);
    return changed;
}

// Posts the start or stop of autorun when the local hour and minute equal those of the show. Only
// equality is tested, so checks must come more often than once a minute, or a time could be passed
// over.
void CQZNXStateView::CheckAutoRun(const std::tm& local)
{
    CueTransport* transport = m_parts.transport;
    if (transport == nullptr)
        return;
    PlaybackGuard& guard = transport->Guard();
    if (guard.ShowChangeInProgress())
        return;
    // The show is read between two transport operations: its detach takes the same guard before
    // it is freed, so the show cannot go while it is read here.
    TransportAccess access(guard);
    // Asked again because a show change may have begun between the first test and taking the
    // guard.
    if (guard.ShowChangeInProgress())
        return;
    ShowObject* show = transport->Show();
    if (show == nullptr)
        return;
    std::atomic_ref<int32_t> word(show->setup.autorunWord);
    const int32_t value = word.load(std::memory_order_relaxed);
    if ((value & AUTORUN_ENABLED) == 0)
        return;
    // Reads a 16-bit number at a byte offset of the setup record. Copying the bytes avoids a
    // misaligned or wrongly typed access; the offset must lie inside the record.
    const auto field = [&](size_t offset) {
        uint16_t v = 0;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(&show->setup) + offset, sizeof v);
        return static_cast<int>(v);
    };
    const int startHour = field(616), startMinute = field(618), stopHour = field(632), stopMinute = field(634);
    if ((value & AUTORUN_RUNNING) == 0) {
        if (local.tm_hour == startHour && local.tm_min == startMinute) {
            // The running bit is set before the message is posted, so the next check within the
            // same minute does not start autorun again.
            word.fetch_or(AUTORUN_RUNNING, std::memory_order_acq_rel);
            m_autoRunPosts.fetch_add(1, std::memory_order_relaxed);
            ui::PostUiMessage(m_parts.mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_AUTORUN_START, 0);
        }
    } else if (local.tm_hour == stopHour && local.tm_min == stopMinute) {
        m_autoRunPosts.fetch_add(1, std::memory_order_relaxed);
        ui::PostUiMessage(m_parts.mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_AUTORUN_STOP, 0);
    }
}

// Applies an event to the word and touches no window; what remains to be done on screen goes back
// to the caller as the return value. Unknown events change nothing.
StatusFollowUp ApplyStatusEvent(std::atomic<uint64_t>& word, StatusFlashes* flashes, uint64_t event,
                                StatusPowerReader powerReader)
{
    switch (event) {
    case 4096:
    case 8192:
    case 0x10000:
    case 0x20000:
    case 0x800000000:
        // The shared flashes serve only the word they are bound to. For another word, or without
        // any, a temporary one is bound to the word given here.
        if (flashes != nullptr && flashes->word.load(std::memory_order_acquire) == &word) {
            flashes->Flash(event);
        } else {
            StatusFlashes own;
            own.word.store(&word, std::memory_order_relaxed);
            own.Flash(event);
        }
        return StatusFollowUp::None;
    case 0x1000000: {
        StatusPowerReading reading;
        const bool read = ReadPower(powerReader, reading);
        // The whole power group is replaced, so a failed reading also removes the earlier power
        // state.
        Change(word, STATUS_POWER_ITEMS, StatusPowerItem(reading, read));
        return StatusFollowUp::None;
    }
    default:
        break;
    }
    EventEffect effect;
    if (!EffectOf(event, effect))
        return StatusFollowUp::None;
    Change(word, effect.clear, effect.set);
    switch (event) {
    case 32:
        return StatusFollowUp::SavedLook;
    case 64:
        return StatusFollowUp::ModifiedLook;
    case 0x4000000000:
        return StatusFollowUp::SoundOff;
    case 0x8000000000:
        return StatusFollowUp::SoundOn;
    default:
        return StatusFollowUp::None;
    }
}

// Changes the word and carries out the follow-up, but does not repaint the panel; the picture
// changes with the next draw command.
void CQZNXStateView::SetStatus(uint64_t event)
{
    if (m_parts.word == nullptr)
        return;
    switch (ApplyStatusEvent(*m_parts.word, m_parts.flashes, event, m_parts.powerReader)) {
    case StatusFollowUp::SavedLook:
        MarkSaveButton(false);
        break;
    case StatusFollowUp::ModifiedLook:
        MarkSaveButton(true);
        break;
    case StatusFollowUp::SoundOff:
    case StatusFollowUp::SoundOn: {
        const bool on = event == 0x8000000000;
        m_soundFlag.store(on ? 1 : 0, std::memory_order_relaxed);
        if (m_parts.soundSwitch != nullptr)
            m_parts.soundSwitch(on);
        break;
    }
    case StatusFollowUp::None:
        break;
    }
}

void CQZNXStateView::MarkSaveButton(bool modified)
{
    wxWindow* parent = GetParent();
    wxWindow* found = parent != nullptr ? parent->FindWindow(m_parts.saveButtonId) : nullptr;
    // A missing button, or a window of another class under that id, gives null and is passed over.
    if (auto* button = dynamic_cast<CXOwnerDrawButton*>(found)) {
        button->MarkFrame(modified);
        button->Refresh();
    }
}

// Handles only the data-changed command: 0 marks the show as saved, 1 as modified, and other
// values change nothing. The result is 0 in every case.
int64_t CQZNXStateView::OnConsoleCommand(uint64_t subCode, int64_t lParam)
{
    if (subCode != CONSOLE_CMD_DATA_CHANGED || m_parts.word == nullptr)
        return 0;
    if (lParam == 0) {
        Change(*m_parts.word, STATUS_SHOW_NOT_SAVED, STATUS_SHOW_SAVED);
        MarkSaveButton(false);
    } else if (lParam == 1) {
        Change(*m_parts.word, STATUS_SHOW_SAVED, STATUS_SHOW_NOT_SAVED);
        MarkSaveButton(true);
        // AutoSave is requested only on a modification and only while it is armed. The request is
        // posted, so the save does not run inside this handler.
        if (m_parts.autoSaveArmed != nullptr && m_parts.autoSaveArmed->load() != 0)
            ui::PostUiMessage(m_parts.mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_AUTOSAVE, 0);
    }
    return 0;
}

void CQZNXStateView::OnRButtonDown(const wxPoint& point, int chosenForTests)
{
    // The power item reads the supply afresh, and the word with it.
    SetStatus(0x1000000);
    const uint64_t word = m_parts.word != nullptr ? m_parts.word->load(std::memory_order_acquire) : 0;
    wxMenu menu;
    // The loop relies on the menu ids being consecutive from DMX to power.
    for (int item = IDM_STATUS_DMX; item <= IDM_STATUS_POWER; ++item) {
        char text[64];
        FormatStatusMenuText(item, word, text);
        // The toolkit's menu ids stop at 0x7FFF: the items go in shifted down and come back.
        menu.Append(item - MENU_ID_SHIFT, wxString::FromUTF8(text[0] != '\0' ? text : " "));
    }
    int chosen = chosenForTests;
    // A choice passed in by a test skips the popup, which would otherwise wait for the user.
    if (chosen == 0) {
        const int id = ui::PopupMenuCommandRightAligned(this, menu, point);
        // 0 means that nothing was chosen and must not be shifted, or it would turn into an id of
        // 0x1000.
        chosen = id != 0 ? id + MENU_ID_SHIFT : 0;
    }
    if (platform::TestMode()) {
        std::fprintf(stderr, "status-menu:");
        for (int item = IDM_STATUS_DMX; item <= IDM_STATUS_POWER; ++item) {
            char text[64];
            FormatStatusMenuText(item, word, text);
            std::fprintf(stderr, "%s%s", item == IDM_STATUS_DMX ? "" : "|", text);
        }
        std::fprintf(stderr, "\n");
        std::fflush(stderr);
    }
    int page = 0;
    if (chosen == IDM_STATUS_AUTOSAVE)
        page = 1001;
    else if (chosen == IDM_STATUS_NETWORK)
        page = 1005;
    else if (chosen == IDM_STATUS_MIDI)
        page = 1004;
    // DMX, show and power lines only inform: their page stays 0 and no setup is opened.
    if (page != 0 && m_parts.openGeneralSetup != nullptr)
        m_parts.openGeneralSetup(m_parts.context, page);
}

// Paints the complete picture from the word it is given, so all icons belong to the same moment
// even if the word changes during the painting.
void CQZNXStateView::PaintInto(wxDC& dc, uint64_t word)
{
    const wxSize client = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(m_black);
    dc.DrawRectangle(0, 0, client.x, client.y);
    const uint64_t stamp = m_clockStamp.load(std::memory_order_acquire);
    // The texts are formatted only when the minute differs from that of the last painting. A stamp
    // of 0 means no clock reading yet, and the texts stay as they are.
    if (stamp != m_textsStamp) {
        m_textsStamp = stamp;
        const std::tm local = UnpackMinute(stamp);
        if (stamp != 0) {
            FormatStatusDate(local, m_dateText);
            FormatStatusTime(local, m_timeText);
        }
    }
    dc.SetFont(m_font);
    dc.SetTextForeground(ui::FromColorRef(DATE_COLOUR));
    dc.DrawLabel(wxString::FromUTF8(m_dateText), DateRect(), wxALIGN_CENTRE);
    dc.SetTextForeground(ui::FromColorRef(TIME_COLOUR));
    dc.DrawLabel(wxString::FromUTF8(m_timeText), TimeRect(), wxALIGN_CENTRE);
    const StatusIconChoice choice = ChooseStatusIcons(word);
    const auto draw = [&](int slot, StatusIconSet set, int icon) {
        const IconSet& s = m_sets[static_cast<int>(set)];
        // Covers empty slots (-1), indexes outside the set and icons that were not loaded; each
        // leaves the black ground showing.
        if (icon < 0 || icon >= s.count || icon >= static_cast<int>(s.icons.size()) || !s.icons[icon].IsOk())
            return;
        dc.DrawIcon(s.icons[icon], m_slots[slot].GetTopLeft());
    };
    for (int k = 0; k < STATUS_SLOT_COUNT; ++k) {
        if (k == Slot(StatusSlot::FileOperation) || k == Slot(StatusSlot::Saved)) {
            const uint8_t icons = k == Slot(StatusSlot::Saved) ? choice.savedIcons : choice.fileIcons;
            // Bit 0 is never set in these masks, so the loop starts at 1. Several icons go to the
            // same place, the higher numbers on top.
            for (int i = 1; i < 8; ++i)
                if (icons & (1u << i))
                    draw(k, choice.set[k], i);
            continue;
        }
        draw(k, choice.set[k], choice.icon[k]);
    }
}

void CQZNXStateView::DrawStatus()
{
    if (!m_created)
        return;
    // One reading of the word for the whole picture.
    const uint64_t word = m_parts.word != nullptr ? m_parts.word->load(std::memory_order_acquire) : 0;
    PaintInto(m_memory, word);
    // The background needs no erasing, because Draw covers the window with the bitmap.
    Refresh(false);
    // In test mode each change of the network icon drawn (-1 none, 1 on, 2 out, 3 in, 4 lost),
    // for the tests that watch it from outside.
    if (platform::TestMode()) {
        const int network = ChooseStatusIcons(word).icon[static_cast<int>(StatusSlot::Network)];
        // Only a change is reported, so repeated drawing of the same state writes no further
        // lines.
        if (network != m_testNetworkIcon) {
            m_testNetworkIcon = network;
            platform::WriteTestLine("status:network:" + std::to_string(network));
        }
    }
}

void CQZNXStateView::Draw(wxDC& dc)
{
    if (!m_created || !m_bitmap.IsOk())
        return;
    // Copies the finished picture and never reads the word, so uncovering the window shows the
    // state of the last DrawStatus.
    dc.Blit(0, 0, m_bitmap.GetWidth(), m_bitmap.GetHeight(), &m_memory, 0, 0);
}
