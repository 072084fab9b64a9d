/*
 * Builds the MIDI page's device list, channel chooser and note chart. The list keeps its rows as
 * padded text, and SetupColumns must run before devices are added, because it measures the headers
 * to find the row length and the columns that later writes use. A double click in the channel
 * column only posts a message to the parent; the chooser itself is opened through
 * RunMidiChannelChooser, which hands back the chosen channel. Both dialogs fill their controls in
 * OnInitDialog and react to a new choice in OnCommand.
 */
#include "console/setup/dialogs/MidiDialogs.h"

#include "console/screen/ColorBrushTable.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"
#include "ui/ListControls.h"
#include "ui/WindowHandle.h"

#include <wx/combobox.h>
#include <wx/listbox.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

using namespace facepack;

const int CMidiChannelDialog::TEMPLATE_ENTRY = IDD_MIDI_CHANNEL_ENTRY;
const int CMidiNoteNbDialog::TEMPLATE_ENTRY = IDD_MIDI_NOTES_ENTRY;

namespace {

int RoundedRatio(int value, int zeroWidth)
{
    return int(std::lround(double(value) / double(zeroWidth)));
}

}  // namespace

MidiListColumns ComputeMidiListColumns(int clientWidth, int zeroWidth, int channelHeaderCentre, int openedHeaderCentre,
                                       int thirdHeaderWidth)
{
    MidiListColumns columns;
    if (zeroWidth <= 0)
        return columns;
    // The marks are two characters wide, so starting one character before the header's centre puts
    // them astride it: a centre at 140 with a zero 7 wide gives 20 - 1 = 19. The lower limit of 0
    // keeps a narrow or missing header from giving a negative column.
    columns.lineLength = std::max(0, RoundedRatio(clientWidth, zeroWidth) - 1);
    columns.channelColumn = std::max(0, RoundedRatio(channelHeaderCentre, zeroWidth) - 1);
    columns.openedColumn = std::max(0, RoundedRatio(openedHeaderCentre, zeroWidth) - 1);
    columns.lastHeaderWidth = std::max(0, RoundedRatio(thirdHeaderWidth, zeroWidth) - 2);
    return columns;
}

CMidiDeviceListBox::CMidiDeviceListBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : CListBoxExtend(parent, id, pos, size, style)
{
    Bind(wxEVT_LEFT_DCLICK, &CMidiDeviceListBox::OnDoubleClick, this);
}

ui::ControlFactory CMidiDeviceListBox::Class()
{
    // The list belongs to its parent window, which destroys it. Only the border follows the
    // template; multiple selection is always set.
    return [](const ui::ControlPlace& place) -> wxWindow* {
        const long border = (place.tmpl.style & ui::STYLE_BORDER) ? wxBORDER_SIMPLE : wxBORDER_NONE;
        return new CMidiDeviceListBox(place.host, place.tmpl.id, place.pos, place.size, border | wxLB_MULTIPLE);
    };
}

void CMidiDeviceListBox::SetupColumns(int identifier, int channelHeaderId, int openedHeaderId, int thirdHeaderId)
{
    m_identifier = identifier;
    m_channelHeaderId = channelHeaderId;
    const int ids[3] = {channelHeaderId, openedHeaderId, thirdHeaderId};
    for (int i = 0; i < 3; ++i) {
        // A header that is not found leaves an empty rectangle. Its column then becomes 0, and if
        // it is the channel header, no double click can hit it.
        m_headers[i] = wxRect();
        if (wxWindow* header = GetParent() != nullptr ? GetParent()->FindWindow(ids[i]) : nullptr) {
            // The headers are siblings of the list, so their positions go through screen
            // coordinates to become client coordinates of the list.
            const wxRect onScreen = header->GetScreenRect();
            m_headers[i] = wxRect(ScreenToClient(onScreen.GetTopLeft()), onScreen.GetSize());
        }
    }
    int zeroWidth = 0, zeroHeight = 0;
    GetTextExtent("0", &zeroWidth, &zeroHeight);
    SetItemHeight(zeroHeight * 5 / 4);
    m_columns = ComputeMidiListColumns(GetClientSize().x, zeroWidth, m_headers[0].x + m_headers[0].width / 2,
                                       m_headers[1].x + m_headers[1].width / 2, m_headers[2].width);
    RefreshAll();
}

int CMidiDeviceListBox::AddDevice(const std::string& name)
{
    std::string row(size_t(m_columns.lineLength), ' ');
    row.replace(0, std::min(name.size(), row.size()), name, 0, std::min(name.size(), row.size()));
    // A name longer than the line is kept whole, so that FindDevice can still compare all of it. A
    // shorter one is padded: with a line of 28, "Peer" is followed by 24 blanks.
    if (name.size() > row.size())
        row = name;
    m_rows.push_back(row);
    // The padded row no longer shows where the name ends, so its length is kept beside it at the
    // same index.
    m_nameLengths.push_back(int(name.size()));
    Append(wxString(row.c_str(), wxCSConv(wxFONTENCODING_CP1252)));
    return int(m_rows.size()) - 1;
}

int CMidiDeviceListBox::FirstSelected() const
{
    unsigned long cookie = 0;
    const int first = GetFirstSelected(cookie);
    return first == wxNOT_FOUND ? -1 : first;
}

int CMidiDeviceListBox::FindDevice(const std::string& name) const
{
    for (size_t row = 0; row < m_rows.size(); ++row) {
        // Comparing lengths first keeps "Peer" from matching "Peer Synth" and keeps the comparison
        // below within the row.
        if (size_t(m_nameLengths[row]) != name.size())
            continue;
        if (std::equal(name.begin(), name.end(), m_rows[row].begin(), [](char a, char b) {
                // tolower is undefined for negative values, which a plain char can hold for
                // accented letters.
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return int(row);
    }
    return -1;
}

// Overwrites exactly two characters, so two must point to at least that many. A row or column out
// of range is ignored, and a row that is too short is first extended with blanks. The visible list
// changes only through Rewrite.
void CMidiDeviceListBox::WriteAt(int row, int column, const char* two)
{
    if (row < 0 || size_t(row) >= m_rows.size() || column < 0)
        return;
    std::string& text = m_rows[size_t(row)];
    if (text.size() < size_t(column) + 2)
        text.resize(size_t(column) + 2, ' ');
    text.replace(size_t(column), 2, two, 2);
    Rewrite();
}

void CMidiDeviceListBox::SetChannel(int row, int channel)
{
    // Channel 0 means none and overwrites the old number with blanks. The clamp keeps the text at
    // two characters: 5 becomes " 5".
    char two[8] = "  ";
    if (channel != 0)
        std::snprintf(two, sizeof two, "%2d", std::clamp(channel, 0, 99));
    WriteAt(row, m_columns.channelColumn, two);
}

void CMidiDeviceListBox::SetOpenedMark(int row, bool opened)
{
    WriteAt(row, m_columns.openedColumn, opened ? "OK" : "  ");
}

void CMidiDeviceListBox::Rewrite()
{
    // The rows are replaced in place: the selection stays as it was.
    std::vector<bool> selected(m_rows.size());
    // The selection has to be read before Clear, which discards it along with the rows.
    for (size_t row = 0; row < m_rows.size(); ++row)
        selected[row] = row < Count() && IsSelected(row);
    Clear();
    for (const std::string& row : m_rows)
        Append(wxString(row.c_str(), wxCSConv(wxFONTENCODING_CP1252)));
    for (size_t row = 0; row < m_rows.size(); ++row)
        if (selected[row])
            Select(row, true);
}

void CMidiDeviceListBox::DoubleClickAt(const wxPoint& point)
{
    // The point must lie on the first selected row. With several rows selected, a double click on
    // a lower one does nothing.
    const int row = FirstSelected();
    if (row < 0 || VirtualHitTest(point.y) != row)
        return;
    // Only x is compared, because the rectangle is the header's and not the row's. The right edge
    // is excluded: x = 116 with a width of 24 accepts 116 to 139.
    const wxRect& channel = m_headers[0];
    if (point.x < channel.x || point.x >= channel.x + channel.width)
        return;
    // The identifier travels with the message so that the page can tell its output list from its
    // input list.
    if (GetParent() != nullptr)
        ui::PostUiMessage(ui::HandleOf(GetParent()), WM_CONSOLE_COMMAND, CONSOLE_CMD_MIDI_CHANNEL_EDIT, m_identifier);
}

void CMidiDeviceListBox::OnDoubleClick(wxMouseEvent& event)
{
    // Skip lets the list's other handlers see the double click too.
    event.Skip();
    DoubleClickAt(event.GetPosition());
}

CMidiChannelDialog::CMidiChannelDialog(const wxPoint& position, int channel)
    : CKeysOffDialog(1, 12), m_position(position), m_channel(channel)
{
    // The toolkit's own drop-down, which opens without a click to open it.
    SetControlClass(IDC_MIDI_CHANNEL_CHOICE, [](const ui::ControlPlace& place) -> wxWindow* {
        return new ui::OwnerDrawnCombo(place.host, place.tmpl.id, place.pos, place.size, wxCB_READONLY);
    });
}

bool CMidiChannelDialog::OnInitDialog()
{
    HoldConsoleKeys();
    if (!CKeysOffDialog::OnInitDialog())
        return false;
    Move(m_position);
    auto* choice = Control<ui::OwnerDrawnCombo>(IDC_MIDI_CHANNEL_CHOICE);
    if (choice == nullptr)
        return false;
    // The empty entry takes index 0, so an entry's index is its channel number and OnCommand can
    // use the selection directly.
    choice->Append("");
    for (int channel = 1; channel <= 16; ++channel)
        choice->Append(wxString::Format("  %d", channel));
    choice->SetSelection(m_channel >= 0 && m_channel <= 16 ? m_channel : 0);
    // The list drops down once the window is on screen.
    CallAfter([handle = ui::HandleOf(this)] {
        if (auto* dialog = dynamic_cast<CMidiChannelDialog*>(ui::WindowFromHandle(handle)))
            if (auto* combo = dialog->Control<ui::OwnerDrawnCombo>(IDC_MIDI_CHANNEL_CHOICE))
                combo->Popup();
    });
    return true;
}

void CMidiChannelDialog::OnCommand(int id, int code)
{
    if (id == IDC_MIDI_CHANNEL_CHOICE) {
        if (code == ui::CBN_SELCHANGE) {
            // The choice is stored before the dialog ends, since the caller reads Chosen after
            // RunModal. A selection of -1 counts as 0, no channel.
            m_chosen = std::max(0, Control<ui::OwnerDrawnCombo>(IDC_MIDI_CHANNEL_CHOICE)->GetSelection());
            EndDialog(ui::IDOK);
        }
        return;
    }
    CKeysOffDialog::OnCommand(id, code);
}

// The clamp keeps the number within three characters. Note 61 has the remainder 1, so C#, and 61 /
// 12 = 5, which gives octave 3 in the Standard convention and 4 in the Yamaha one.
std::string MidiNoteRow(int note, bool yamaha)
{
    static constexpr const char* kNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
    note = std::clamp(note, 0, 127);
    char row[40];
    std::snprintf(row, sizeof row, "%3d%14s%s %2d", note, "", kNames[note % 12], note / 12 - (yamaha ? 1 : 2));
    return row;
}

bool CMidiNoteNbDialog::OnInitDialog()
{
    HoldConsoleKeys();
    if (!CKeysOffDialog::OnInitDialog())
        return false;
    auto* list = Control<wxListBox>(IDC_MIDI_NOTES_LIST);
    auto* conventions = Control<wxComboBox>(IDC_MIDI_NOTES_CHANNEL);
    if (list == nullptr || conventions == nullptr)
        return false;
    list->SetFont(MakeListFont());
    conventions->Append("Standard MidC = 60 = C3");
    conventions->Append("Yamaha   MidC = 60 = C4");
    conventions->SetSelection(0);
    // Called directly because setting the selection from code raises no event, and the list would
    // stay empty.
    ChooseConvention(0);
    return true;
}

void CMidiNoteNbDialog::ChooseConvention(int convention)
{
    auto* list = Control<wxListBox>(IDC_MIDI_NOTES_LIST);
    list->Clear();
    // Rows are added in note order, so the row index is the note number and selecting 60 below
    // marks middle C. Any convention other than 1 gives the Standard names.
    for (int note = 0; note < 128; ++note)
        list->Append(MidiNoteRow(note, convention == 1));
    list->SetSelection(60);
}

void CMidiNoteNbDialog::OnCommand(int id, int code)
{
    if (id == IDC_MIDI_NOTES_CHANNEL) {
        if (code == ui::CBN_SELCHANGE)
            ChooseConvention(Control<wxComboBox>(IDC_MIDI_NOTES_CHANNEL)->GetSelection());
        return;
    }
    CKeysOffDialog::OnCommand(id, code);
}

int RunMidiChannelChooser(const ui::ResourceSource& pack, wxWindow* parent, const wxPoint& position, int channel)
{
    CMidiChannelDialog dialog(position, channel);
    if (!dialog.CreateFromTemplate(parent, pack, IDD_MIDI_CHANNEL))
        return -1;
    // 0 is a real answer, the empty entry, and must be kept apart from -1, which means that
    // nothing was chosen.
    return dialog.RunModal() == ui::IDOK ? dialog.Chosen() : -1;
}

void RunMidiNoteChart(const ui::ResourceSource& pack, wxWindow* parent)
{
    CMidiNoteNbDialog dialog;
    if (dialog.CreateFromTemplate(parent, pack, IDD_MIDI_NOTES))
        dialog.RunModal();
}
