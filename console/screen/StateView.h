#pragma once
// The status panel of the main screen: the date, the time and up to ten state icons on a 5 x 3
// grid, all drawn from the console's status word. The status clock thread runs the panel's clock
// (flash countdown, date and time, the AutoRun check) and posts; the panel paints on the
// user-interface thread from one reading of the word. A right click spells the states out.
#include "console/core/PlaybackClock.h"
#include "console/core/StatusBits.h"
#include "console/screen/IconSet.h"
#include "console/screen/QZNXView.h"

#include "ui/WindowHandle.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>

class CueTransport;

// The ten icon slots, and the eleven icon sets (each with its neutral icon 0).
enum class StatusSlot : int { Remote, Dmx, Sound, FileOperation, AutoSave, Audio, Midi, Network, Saved, Power, Count };
enum class StatusIconSet : int {
    AutoSave,
    Dmx,
    Midi,
    Saved,
    Network,
    Power,
    RemoteMode1,
    RemoteMode2,
    FileOperation,
    Sound,
    Audio,
    Count
};
inline constexpr int STATUS_SLOT_COUNT = static_cast<int>(StatusSlot::Count);
inline constexpr int STATUS_ICON_SET_COUNT = static_cast<int>(StatusIconSet::Count);

// What the word shows: per slot its set and icon (-1: nothing); the file operation and saved
// slots may draw several icons over each other (bit i: icon i).
struct StatusIconChoice {
    std::array<int8_t, STATUS_SLOT_COUNT> icon{};
    std::array<StatusIconSet, STATUS_SLOT_COUNT> set{};
    uint8_t fileIcons = 0;
    uint8_t savedIcons = 0;
};
StatusIconChoice ChooseStatusIcons(uint64_t word);

// The power state as the system gives it (line 0 battery, 1 mains; battery flags 1 high, 2 low,
// 4 critical, 8 charging); a reader returns false when it learns nothing.
struct StatusPowerReading {
    uint8_t acLine = 255;
    uint8_t batteryFlag = 255;
    uint8_t percent = 255;
};
using StatusPowerReader = bool (*)(StatusPowerReading& reading);
// The one power item of a reading (0: none, for a failed reading too).
uint64_t StatusPowerItem(const StatusPowerReading& reading, bool read);
// The menu's power text: "Power :  10% / Low", "Power :  AC line", "Power :  ???", ...
void FormatStatusPowerText(const StatusPowerReading& reading, bool read, char (&text)[64]);

// The clock the panel reads (tests put their own); null: the system's local time.
using StatusClockSource = bool (*)(std::tm& local);
void SetStatusClockSource(StatusClockSource source);
// The date by LC_TIME's short form, the time "%H:%M".
void FormatStatusDate(const std::tm& local, char (&text)[64]);
void FormatStatusTime(const std::tm& local, char (&text)[64]);

// One event of the status line applied to the word (the flashes with their counter); what the
// panel does after it besides.
inline constexpr uint64_t STATUS_EVENT_SOUNDS_OFF = 0x4000000000;  // the event that clears STATUS_SOUNDS_ON
enum class StatusFollowUp { None, SavedLook, ModifiedLook, SoundOff, SoundOn };
StatusFollowUp ApplyStatusEvent(std::atomic<uint64_t>& word, StatusFlashes* flashes, uint64_t event,
                                StatusPowerReader powerReader);

// The menu items of the right click.
inline constexpr int IDM_STATUS_DMX = 0x8033;
inline constexpr int IDM_STATUS_SHOW = 0x8034;
inline constexpr int IDM_STATUS_AUTOSAVE = 0x8035;
inline constexpr int IDM_STATUS_NETWORK = 0x8036;
inline constexpr int IDM_STATUS_MIDI = 0x8037;
inline constexpr int IDM_STATUS_POWER = 0x8038;
// The item texts for a word (power: the text of a fresh reading).
void FormatStatusMenuText(int item, uint64_t word, char (&text)[64]);

// What the panel works on; the owner (the main dialog) outlives it.
struct StatusLineParts {
    std::atomic<uint64_t>* word = nullptr;
    StatusFlashes* flashes = nullptr;
    CueTransport* transport = nullptr;  // the AutoRun check's show (null: none)
    const std::atomic<int32_t>* autoSaveArmed = nullptr;
    ui::WindowHandle mainDialog = ui::kNoWindow;  // 8193, 8194, CONSOLE_CMD_AUTOSAVE go there
    int saveButtonId = 1003;                      // the SAVE button of the main dialog
    StatusPowerReader powerReader = nullptr;
    // The sound flag's other reader: the cue sound plays only while it is on (null: none).
    void (*soundSwitch)(bool on) = nullptr;
    // The setup sheet on a page (1001 Program, 1005 Network, 1004 Midi).
    void (*openGeneralSetup)(void* context, int page) = nullptr;
    void* context = nullptr;
};

class CQZNXStateView : public CQZNX_View, public StatusClockClient {
public:
    CQZNXStateView();
    ~CQZNXStateView() override;

    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, const StatusLineParts& parts);
    using CQZNX_View::CreateOverPlaceholder;

    // Status clock thread: flash countdown, clock tick; true when the texts changed.
    bool OnStatusClock() override;
    // User-interface thread: the panel painted from one reading of the word.
    void DrawStatus();
    // Date and time texts; every tenth call the AutoRun check.
    bool ClockTick();
    void SetStatus(uint64_t event);
    int64_t OnConsoleCommand(uint64_t subCode, int64_t lParam);
    // The right-click menu's item chosen at point (client coordinates); the test mode takes the
    // item from chosenForTests when it is not 0.
    void OnRButtonDown(const wxPoint& point, int chosenForTests = 0);
    void Draw(wxDC& dc) override;

    // The layout (client coordinates): slot rectangles of the icons' size, and the two texts.
    const wxRect& SlotRect(StatusSlot slot) const { return m_slots[static_cast<int>(slot)]; }
    const wxRect& DateRect() const { return m_slots[STATUS_SLOT_COUNT]; }
    const wxRect& TimeRect() const { return m_slots[STATUS_SLOT_COUNT + 1]; }
    const char* DateText() const { return m_dateText; }
    const char* TimeText() const { return m_timeText; }
    wxSize IconSize(StatusIconSet set) const;
    int32_t SoundFlag() const { return m_soundFlag.load(std::memory_order_relaxed); }
    uint64_t AutoRunPosts() const { return m_autoRunPosts.load(std::memory_order_relaxed); }

private:
    void OnCreate();
    void OnDestroy();
    void MakeIconSets();
    void LayoutSlots();
    void CheckAutoRun(const std::tm& local);
    void MarkSaveButton(bool modified);
    void PaintInto(wxDC& dc, uint64_t word);

    StatusLineParts m_parts;
    std::array<wxRect, STATUS_SLOT_COUNT + 2> m_slots;
    std::array<IconSet, STATUS_ICON_SET_COUNT> m_sets;
    wxFont m_font;
    wxBitmap m_bitmap;
    wxMemoryDC m_memory;
    wxBrush m_black;
    std::atomic<int32_t> m_soundFlag{0};
    int32_t m_divider = 10;
    int32_t m_counter = 0;                    // the status clock's own
    std::atomic<uint64_t> m_clockStamp{0};    // the minute the clock last read, packed
    std::atomic<uint64_t> m_autoRunPosts{0};  // 8193 and 8194 posted
    char m_dateText[64] = "";
    char m_timeText[64] = "";
    uint64_t m_textsStamp = ~0ull;  // the stamp the texts were made from (user-interface thread)
    bool m_created = false;
    int m_testNetworkIcon = -2;  // the network icon last told in test mode
};
