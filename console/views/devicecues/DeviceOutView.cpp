/*
 * Paints a page of 64 device outputs as numbers and names the device behind a clicked address.
 * RefreshCells reads the page from the store under the transport's guard, DrawCells turns it into
 * RGB rows and copies them to the back buffer, and Draw puts that buffer on the screen. Changing
 * the universe or the first address runs the same path. CreateOverPlaceholder has to come first,
 * since it makes the rectangles, glyphs and buffers; until it is done m_drawing keeps refreshes
 * from doing anything. A click goes its own way: the device's data is copied under the guard and
 * the menu is shown after the guard is released.
 */
#include "console/views/devicecues/DeviceOutView.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/DeviceOutputRule.h"
#include "console/devices/DeviceSubMLoaderRules.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/UiImageTable.h"
#include "platform/TextCodec.h"
#include "ui/ListControls.h"
#include "ui/RgbBitmap.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

std::string Cp1252Field(const char* text, std::size_t size)
{
    // A name may fill its field without a terminating zero, so the search for the end stops at the
    // field's size.
    return platform::Cp1252ToUtf8(std::string_view(text, strnlen(text, size)));
}

// Measures "0" as the cell for all ten digits. The memory DC needs a bitmap to measure on, and the
// minimum of 1 keeps the glyph strip from being empty.
wxSize ZeroExtent(const wxFont& font)
{
    wxBitmap scratch(8, 8, 24);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent("0", &w, &h);
    return wxSize(std::max(1, int(w)), std::max(1, int(h)));
}

// The toolkit takes menu ids below 0x7FFF: the commands go in less this offset.
constexpr int MENU_ID_OFFSET = 30000;
int MenuId(int command)
{
    // DEVGRID_MENU_CHANNEL, 32932, goes in as 2932.
    return command - MENU_ID_OFFSET;
}

}  // namespace

void ReadDeviceOutputPage(const ConsoleStore& store, int universe, int firstAddress, DeviceOutputPage& page)
{
    page.universe = universe;
    page.firstAddress = firstAddress;
    // The device frame the output stage takes, and the two override pairs it lays over it.
    const uint8_t* device = store.blackoutOn.load(std::memory_order_relaxed)
                                ? store.blackoutSnapshot
                                : store.outputSource.load(std::memory_order_relaxed);
    // Without a chosen output source the current levels stand in.
    if (device == nullptr)
        device = store.currentLevels.levels;
    // Each override block pointer replaces one array of its own when set: 0 and 1 are the mover's
    // levels and mask, 2 and 3 the second override's.
    const uint8_t* moverLevels = store.overrideBlock[0] ? store.overrideBlock[0] : store.moverLevels;
    const uint8_t* moverMask = store.overrideBlock[1] ? store.overrideBlock[1] : store.moverMask;
    const uint8_t* secondLevels = store.overrideBlock[2] ? store.overrideBlock[2] : store.secondOverrideLevels;
    const uint8_t* secondMask = store.overrideBlock[3] ? store.overrideBlock[3] : store.secondOverrideMask;
    for (int i = 0; i < DEVICE_GRID_CELLS; ++i) {
        // The index is not checked here. Universe 1 from address 64 puts cell 5 at 512 + 64 + 5 =
        // 581; a first address of at most 448 keeps the last cell inside its universe.
        const int k = universe * UNIVERSE_OUTPUTS + firstAddress + i;
        page.levels[i] = DeviceOutputLevel(0, device[k], moverLevels[k], moverMask[k], secondLevels[k], secondMask[k]);
        page.parked[i] = (store.devicesState[k].load(std::memory_order_relaxed) & DEVSTATE_PARKED) != 0;
    }
}

int WrapDeviceGridAddress(int firstAddress)
{
    // The remainder of a negative number is negative in C++, hence the added universe and second
    // remainder. So -64 gives 448, 512 gives 0, and 100 is rounded down to 64.
    const int wrapped = ((firstAddress % UNIVERSE_OUTPUTS) + UNIVERSE_OUTPUTS) % UNIVERSE_OUTPUTS;
    return wrapped - wrapped % DEVICE_GRID_CELLS;
}

// Searches the channels in order and stops at the first device of that universe that lists the
// address; later devices with the same address are not looked at.
bool FindDeviceOutputInfo(const ConsoleStore& store, int universe, int address, ShowDeviceRecord& scratch,
                          DeviceOutputInfo& info)
{
    if (address < 0 || address >= UNIVERSE_OUTPUTS)
        return false;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const LiveDeviceRecord& live = store.devices[c];
        if (live.channel == 0 || live.universe != universe)
            continue;
        // The cap keeps the loop inside the address array whatever count the record holds.
        const int count = std::min<int>(live.parameterCount, DEVICE_MAX_PARAMETERS);
        bool sends = false;
        for (int k = 0; k < count && !sends; ++k)
            sends = live.addresses[k] == address;
        if (!sends)
            continue;
        if (!CopyLiveDeviceRecord(store, c, scratch))
            return false;
        // The parameter is taken by distance from the first address, not by the position where the
        // match was found: first address 100 and output 103 give parameter 3. An output below the
        // first address gives a negative distance and no answer.
        const int p = address - int(scratch.addresses[0]);
        if (p < 0 || p >= DEVICE_MAX_PARAMETERS)
            return false;
        const DeviceTemplateRecord& t = scratch.deviceTemplate;
        info.channel = scratch.channel;
        info.manufacturer = Cp1252Field(t.manufacturer, sizeof t.manufacturer);
        info.model = Cp1252Field(t.model, sizeof t.model);
        info.parameter = Cp1252Field(t.parameters[p].name, sizeof t.parameters[p].name);
        return true;
    }
    return false;
}

CQZNXDEVOutView::CQZNXDEVOutView(ConsoleContext& context)
    : m_context(context), m_clicked(std::make_unique<ShowDeviceRecord>())
{
    // Addresses count from 0 inside and from 1 on the screen: index 0 reads "001" and 511 reads
    // "512". Three digits and the zero fill the four characters.
    for (int a = 0; a < UNIVERSE_OUTPUTS; ++a)
        std::snprintf(m_addressTexts[a].data(), m_addressTexts[a].size(), "%03d", a + 1);
}

CQZNXDEVOutView::~CQZNXDEVOutView() = default;

bool CQZNXDEVOutView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    if (!CQZNX_View::CreateOverPlaceholder(parent, placeholderId))
        return false;
    const CellLayouts& layouts = TheCellLayouts();
    for (int i = 0; i < DEVICE_GRID_CELLS; ++i) {
        m_address[i] = layouts.ChanCellText[i];
        m_level[i] = layouts.ChanCellBottomText[i];
        m_frame[i] = layouts.ChanCellRect[i];
    }
    m_font.Reset(MakeListFont());
    // The digit size has to be known before MakeGlyphAtlas, which sizes its strip by it.
    const wxSize zero = ZeroExtent(m_font ? m_font.Get() : *wxNORMAL_FONT);
    m_charWidth = zero.x;
    m_charHeight = zero.y;
    MakeGlyphAtlas();
    const wxSize client = GetClientSize();
    // A client area without extent still gets a bitmap of one pixel.
    m_width = std::max(client.x, 1);
    m_height = std::max(client.y, 1);
    m_pixels.assign(std::size_t(m_width) * m_height * 3, 0);
    m_back = wxBitmap(m_width, m_height, 24);
    Bind(wxEVT_LEFT_DOWN, &CQZNXDEVOutView::OnLeftDown, this);
    // Set only now that fonts, glyphs and buffers exist, so that the first refresh below can draw.
    m_drawing = true;
    RefreshCells();
    return true;
}

// Every digit is drawn once, white on black, and its pixels kept: a refresh copies and tints
// them instead of laying text out.
void CQZNXDEVOutView::MakeGlyphAtlas()
{
    const int cw = m_charWidth, ch = m_charHeight;
    wxBitmap strip(cw * 10, ch, 24);
    {
        // The DC lives in its own block because the bitmap must be released from it before it is
        // converted to an image.
        wxMemoryDC dc(strip);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        if (m_font)
            dc.SetFont(m_font.Get());
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(*wxWHITE);
        for (int i = 0; i < 10; ++i) {
            // Clipping keeps a digit wider than "0" from running into its neighbour's cell.
            dc.SetClippingRegion(i * cw, 0, cw, ch);
            dc.DrawText(wxString(wxUniChar('0' + i)), i * cw, 0);
            dc.DestroyClippingRegion();
        }
    }
    const wxImage image = strip.ConvertToImage();
    // Stored digit by digit, then row by row. With 8 x 16 digits, row 2, column 5 of digit 3 is at
    // 3 * 128 + 2 * 8 + 5 = 405, which is how DrawNumber finds it.
    m_glyphs.assign(std::size_t(10) * cw * ch, 0);
    for (int i = 0; i < 10; ++i)
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                const int px = i * cw + x;
                // The brightest channel decides, because font smoothing may colour the edges: a
                // pixel of 40, 120, 10 counts as 120 and is kept.
                const int level = std::max({image.GetRed(px, y), image.GetGreen(px, y), image.GetBlue(px, y)});
                // Whole pixels only, so that every digit shows its exact colour.
                m_glyphs[(std::size_t(i) * ch + y) * cw + x] = level >= 96 ? 255 : 0;
            }
}

void CQZNXDEVOutView::Draw(wxDC& dc)
{
    if (m_back.IsOk())
        dc.DrawBitmap(m_back, 0, 0);
}

void CQZNXDEVOutView::SetUniverse(int universe)
{
    // Anything but 1 becomes 0, which keeps the page's index within the two universes.
    m_universe = universe == 1 ? 1 : 0;
    RefreshCells();
}

void CQZNXDEVOutView::SetFirstAddress(int firstAddress)
{
    // Wrapping here keeps the address a multiple of 64 from 0 to 448, as ReadDeviceOutputPage and
    // the address texts need.
    m_firstAddress = WrapDeviceGridAddress(firstAddress);
    RefreshCells();
}

void CQZNXDEVOutView::RefreshCells()
{
    if (!m_drawing)
        return;
    CueTransport* transport = m_context.transport;
    if (transport == nullptr) {
        m_page.showOpen = false;
    } else {
        // The levels are the tick's: read between two ticks.
        TransportAccess betweenTicks(transport->Guard());
        // The show is tested under the same guard as the read, so it cannot go away between the
        // two. The guard ends with this block and the painting does not hold up the tick.
        m_page.showOpen = transport->Show() != nullptr;
        if (m_page.showOpen)
            ReadDeviceOutputPage(transport->Store(), m_universe, m_firstAddress, m_page);
    }
    ++m_refreshes;
    DrawCells();
}

void CQZNXDEVOutView::DrawCells()
{
    if (!m_drawing)
        return;
    // Starting from black means that a closed show leaves an empty grid instead of the last page.
    std::fill(m_pixels.begin(), m_pixels.end(), uint8_t(0));
    if (m_page.showOpen) {
        char level[4];
        for (int i = 0; i < DEVICE_GRID_CELLS; ++i) {
            const bool parked = m_page.parked[i];
            FillCell(m_address[i], parked ? DEVGRID_PARKED : DEVGRID_CELL);
            // Uses the first address stored with the page, so the numbers match the levels that
            // were read with them.
            DrawNumber(m_address[i], m_addressTexts[m_page.firstAddress + i].data(),
                       parked ? DEVGRID_PARKED_ADDRESS : DEVGRID_ADDRESS);
            const int value = m_page.levels[i];
            // A level of zero leaves the lower part of the cell blank.
            if (value != 0) {
                // At most three digits, written by hand: no formatting on the refresh.
                int n = 0;
                if (value >= 100)
                    level[n++] = char('0' + value / 100);
                // The tens are also written when they are zero after a hundred: 205 gives 2, 0 and
                // 5, while 7 gives just one digit.
                if (value >= 10)
                    level[n++] = char('0' + value / 10 % 10);
                level[n++] = char('0' + value % 10);
                level[n] = '\0';
                DrawNumber(m_level[i], level, parked ? DEVGRID_PARKED_LEVEL : DEVGRID_LEVEL);
            }
            // Drawn last, so the frame lies over the cell's fill and digits.
            FrameCell(m_frame[i], parked ? DEVGRID_PARKED : DEVGRID_FRAME);
        }
    }
    CopyToBackBuffer();
    // No background erase is needed, as the paint copies the whole back buffer.
    Refresh(false);
}

// Right and bottom are exclusive, and the rectangle is cut to the pixel buffer. The colour is
// split from 0xRRGGBB, so 0x304050 writes 48, 64, 80.
void CQZNXDEVOutView::FillCell(const CellRect& r, uint32_t rgb)
{
    const uint8_t colour[3] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    const int left = std::max(0, int(r.left)), right = std::min(m_width, int(r.right));
    const int top = std::max(0, int(r.top)), bottom = std::min(m_height, int(r.bottom));
    for (int y = top; y < bottom; ++y) {
        uint8_t* p = &m_pixels[(std::size_t(y) * m_width + left) * 3];
        for (int x = left; x < right; ++x, p += 3) {
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
    }
}

// A frame one pixel wide on the rectangle's inside edge.
void CQZNXDEVOutView::FrameCell(const CellRect& r, uint32_t rgb)
{
    const int left = int(r.left), right = int(r.right), top = int(r.top), bottom = int(r.bottom);
    if (right - left < 1 || bottom - top < 1)
        return;
    // The far strips start one pixel before the exclusive edges: a rectangle from 10 to 20 gets
    // its right line at 19.
    FillCell(CellRect{left, top, right, top + 1}, rgb);
    FillCell(CellRect{left, bottom - 1, right, bottom}, rgb);
    FillCell(CellRect{left, top, left + 1, bottom}, rgb);
    FillCell(CellRect{right - 1, top, right, bottom}, rgb);
}

void CQZNXDEVOutView::DrawNumber(const CellRect& r, const char* text, uint32_t rgb)
{
    const uint8_t ink[3] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    const int length = int(std::strlen(text));
    // Centres the text by the fixed digit width: three digits of 8 pixels in a cell 40 wide start
    // 8 pixels in. Text wider than the cell starts left of it and is cut by the checks below.
    const int x0 = int(r.left) + (int(r.right - r.left) - length * m_charWidth) / 2;
    const int y0 = int(r.top) + (int(r.bottom - r.top) - m_charHeight) / 2;
    for (int c = 0; c < length; ++c) {
        const int digit = text[c] - '0';
        // Anything but a digit has no glyph; it leaves a gap one digit wide.
        if (digit < 0 || digit > 9)
            continue;
        const uint8_t* glyph = &m_glyphs[std::size_t(digit) * m_charWidth * m_charHeight];
        for (int gy = 0; gy < m_charHeight; ++gy) {
            const int y = y0 + gy;
            if (y < std::max(0, int(r.top)) || y >= std::min(m_height, int(r.bottom)))
                continue;
            for (int gx = 0; gx < m_charWidth; ++gx) {
                const int x = x0 + c * m_charWidth + gx;
                // Empty glyph pixels keep the cell's fill, and the limits confine the ink to both
                // the cell and the buffer.
                if (glyph[gy * m_charWidth + gx] == 0 || x < std::max(0, int(r.left)) ||
                    x >= std::min(m_width, int(r.right)))
                    continue;
                uint8_t* p = &m_pixels[(std::size_t(y) * m_width + x) * 3];
                p[0] = ink[0];
                p[1] = ink[1];
                p[2] = ink[2];
            }
        }
    }
}

void CQZNXDEVOutView::CopyToBackBuffer()
{
    ui::CopyRgbRowsToBitmap(m_back, m_pixels.data(), m_width, m_height);
}

int CQZNXDEVOutView::HitAddressCell(const wxPoint& point) const
{
    for (int i = 0; i < DEVICE_GRID_CELLS; ++i)
        if (CellRectHolds(m_address[i], point))
            return i;
    return -1;
}

void CQZNXDEVOutView::OnLeftDown(wxMouseEvent& event)
{
    const int cell = HitAddressCell(event.GetPosition());
    // Cell 5 of the page from 64 asks for address 69, shown as "070".
    if (cell >= 0)
        ShowOutputInfo(m_universe, m_firstAddress + cell, event.GetPosition());
    event.Skip();
}

void CQZNXDEVOutView::ShowOutputInfo(int universe, int address, const wxPoint& at)
{
    CueTransport* transport = m_context.transport;
    if (transport == nullptr)
        return;
    // Filled under the guard but used after it: the menu stays open as long as the user likes, and
    // the ticks must not wait for it.
    DeviceOutputInfo info;
    {
        // The live devices change with the show: read them between two ticks.
        TransportAccess betweenTicks(transport->Guard());
        if (transport->Show() == nullptr ||
            !FindDeviceOutputInfo(transport->Store(), universe, address, *m_clicked, info))
            return;
    }
    char channel[32];
    std::snprintf(channel, sizeof channel, "Channel  %d", info.channel);
    wxMenu menu;
    // Built by hand because the bitmap has to be set before the item is appended. The menu owns
    // the item from then on.
    auto* head = new wxMenuItem(&menu, MenuId(DEVGRID_MENU_CHANNEL), channel);
    if (TheUiImageTable().menuMark)
        head->SetBitmap(TheUiImageTable().menuMark.Get());
    menu.Append(head);
    menu.Append(MenuId(DEVGRID_MENU_MANUFACTURER), wxString::FromUTF8(info.manufacturer));
    menu.Append(MenuId(DEVGRID_MENU_MODEL), wxString::FromUTF8(info.model));
    menu.Append(MenuId(DEVGRID_MENU_PARAMETER), wxString::FromUTF8(info.parameter));
    // In test mode the labels are also written to stderr as one line, before the popup call
    // blocks.
    if (std::getenv("BREVANTOR_TEST_MODE")) {
        std::string line = "devout-menu";
        for (const wxMenuItem* item : menu.GetMenuItems())
            line += "|" + item->GetItemLabelText().ToStdString();
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    // The items only tell: whatever is chosen does nothing.
    ui::PopupMenuCommand(this, menu, at);
}
