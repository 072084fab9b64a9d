#pragma once
// The device output grid of the device control window: 64 outputs of one universe page, each
// cell its address and the level the stage gets (DeviceOutputLevel: the second override over the
// mover over the device frame), parked outputs in olive. A left click on an address tells which
// device and parameter the output belongs to.
//
// Threads. Nothing here runs on a worker. The display refresh reaches RefreshCells on the
// user-interface thread after a tick: it reads the 64 levels and parked marks once, between two
// ticks under the transport's guard, into a page kept with the view, paints them into pixels made
// at creation and asks for a repaint, which copies the back buffer. A refresh allocates nothing:
// the digits come from a glyph atlas made with the view.
#include "console/records/ConsoleStore.h"
#include "console/records/DeviceRecords.h"
#include "console/screen/QZNXView.h"

#include "ui/DrawingObjects.h"

#include <wx/bitmap.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ConsoleContext;

inline constexpr int DEVICE_GRID_CELLS = 64;
inline constexpr int DEVICE_GRID_PAGES = UNIVERSE_OUTPUTS / DEVICE_GRID_CELLS;

// The grid's colours (0xRRGGBB).
inline constexpr uint32_t DEVGRID_CELL = 0x304050;
inline constexpr uint32_t DEVGRID_PARKED = 0x404000;  // a parked output's cell and frame
inline constexpr uint32_t DEVGRID_FRAME = 0x505070;
inline constexpr uint32_t DEVGRID_ADDRESS = 0xB0B0D0;
inline constexpr uint32_t DEVGRID_PARKED_ADDRESS = 0x808000;
inline constexpr uint32_t DEVGRID_LEVEL = 0xA0A0C0;
inline constexpr uint32_t DEVGRID_PARKED_LEVEL = 0x505000;

// The info menu's items.
inline constexpr int DEVGRID_MENU_CHANNEL = 32932;
inline constexpr int DEVGRID_MENU_MANUFACTURER = 32929;
inline constexpr int DEVGRID_MENU_MODEL = 32930;
inline constexpr int DEVGRID_MENU_PARAMETER = 32931;

// One page of the grid as read between two ticks.
struct DeviceOutputPage {
    bool showOpen = false;
    int universe = 0;
    int firstAddress = 0;
    uint8_t levels[DEVICE_GRID_CELLS] = {};
    bool parked[DEVICE_GRID_CELLS] = {};
};

// The 64 outputs of universe (0 or 1) from firstAddress (0..448) as the stage gets them. The
// caller holds the transport's guard.
void ReadDeviceOutputPage(const ConsoleStore& store, int universe, int firstAddress, DeviceOutputPage& page);

// A page's first address as the page buttons step it: rounded down to a page, and past either
// end of the universe round to the other.
int WrapDeviceGridAddress(int firstAddress);

// What the info menu of an output names (UTF-8): the device holding universe / address, its
// maker and model, and the parameter as far from the device's first address as the output.
struct DeviceOutputInfo {
    int channel = 0;  // 1..512
    std::string manufacturer;
    std::string model;
    std::string parameter;
};
// False when no installed device sends to that output, or the output lies outside the first 64
// of its device's first address. scratch: a record the caller keeps (it is large).
bool FindDeviceOutputInfo(const ConsoleStore& store, int universe, int address, ShowDeviceRecord& scratch,
                          DeviceOutputInfo& info);

class CQZNXDEVOutView : public CQZNX_View {
public:
    explicit CQZNXDEVOutView(ConsoleContext& context);
    ~CQZNXDEVOutView() override;
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId) override;
    // Copies the back buffer: all a paint does.
    void Draw(wxDC& dc) override;

    // The shown universe (0 or 1) and the page's first address (0, 64, ..., 448), which the
    // window's buttons change; each redraws the grid. A first address past either end of the
    // universe goes round to the other end (">" after 449..512 shows 1..64, "<" from 1..64 shows
    // 449..512).
    int Universe() const { return m_universe; }
    void SetUniverse(int universe);
    int FirstAddress() const { return m_firstAddress; }
    void SetFirstAddress(int firstAddress);
    // The display refresh after a tick, on the user-interface thread: reads the page and paints.
    void RefreshCells();
    // Paints the page last read into the back buffer and asks for a repaint.
    void DrawCells();
    // The info menu of output address (0..511) of universe at a client point; nothing for an
    // output of no device.
    void ShowOutputInfo(int universe, int address, const wxPoint& at);

    // The cell (0..63) whose address rectangle holds a client point, else -1.
    int HitAddressCell(const wxPoint& point) const;
    const DeviceOutputPage& Page() const { return m_page; }
    const wxBitmap& BackBuffer() const { return m_back; }
    const CellRect& AddressRect(int cell) const { return m_address[cell]; }
    const CellRect& LevelRect(int cell) const { return m_level[cell]; }
    const CellRect& FrameRect(int cell) const { return m_frame[cell]; }
    uint64_t RefreshCount() const { return m_refreshes; }

private:
    void MakeGlyphAtlas();
    void FillCell(const CellRect& r, uint32_t rgb);
    void FrameCell(const CellRect& r, uint32_t rgb);
    void DrawNumber(const CellRect& r, const char* text, uint32_t rgb);
    void CopyToBackBuffer();
    void OnLeftDown(wxMouseEvent& event);

    ConsoleContext& m_context;
    int m_universe = 0;
    int m_firstAddress = 0;
    bool m_drawing = false;  // set once the view is made
    ui::OwnedFont m_font;
    int m_charWidth = 8;
    int m_charHeight = 16;
    std::array<CellRect, DEVICE_GRID_CELLS> m_address{};
    std::array<CellRect, DEVICE_GRID_CELLS> m_level{};
    std::array<CellRect, DEVICE_GRID_CELLS> m_frame{};
    // "%03d" of 1..512, made once.
    std::array<std::array<char, 4>, UNIVERSE_OUTPUTS> m_addressTexts{};
    DeviceOutputPage m_page;
    // The pixels (0 or 255) of the ten digits, each m_charWidth x m_charHeight.
    std::vector<uint8_t> m_glyphs;
    // The frame as RGB rows, copied into the back buffer.
    std::vector<uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    wxBitmap m_back;
    std::unique_ptr<ShowDeviceRecord> m_clicked;  // the info menu's copy of the device
    uint64_t m_refreshes = 0;
};
