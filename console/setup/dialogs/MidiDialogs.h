#pragma once
// The MIDI page's three small windows: the device list (CMidiDeviceListBox) showing each MIDI
// device with its channel and an opened mark in text columns, the channel chooser
// (CMidiChannelDialog) that pops up over a row, and the note chart (CMidiNoteNbDialog) naming the
// 128 note numbers in two octave conventions.
#include "console/screen/DialogLook.h"
#include "console/screen/StaticListControls.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {
class ResourceSource;
}

// The device list's double click in its channel column asks its page for the channel chooser
// (lParam: the list's identifier).
inline constexpr uint32_t CONSOLE_CMD_MIDI_CHANNEL_EDIT = 9216;
inline constexpr int MIDI_LIST_OUTPUTS = 1;
inline constexpr int MIDI_LIST_INPUTS = 2;

// The list's character columns, from the width of "0" in its font (halves rounded away from zero).
struct MidiListColumns {
    int lineLength = 0;
    int channelColumn = 0;
    int openedColumn = 0;
    int lastHeaderWidth = 0;
};
MidiListColumns ComputeMidiListColumns(int clientWidth, int zeroWidth, int channelHeaderCentre, int openedHeaderCentre,
                                       int thirdHeaderWidth);

class CMidiDeviceListBox : public CListBoxExtend {
public:
    CMidiDeviceListBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    // The factory for SetControlClass: a multiple-selection list.
    static ui::ControlFactory Class();

    // Reads the three headers' rectangles from the parent and computes the columns.
    void SetupColumns(int identifier, int channelHeaderId, int openedHeaderId, int thirdHeaderId);
    int AddDevice(const std::string& name);
    int FirstSelected() const;
    // The first row whose whole name equals name, case aside; -1 when none.
    int FindDevice(const std::string& name) const;
    void SetChannel(int row, int channel);
    void SetOpenedMark(int row, bool opened);

    int Identifier() const { return m_identifier; }
    const MidiListColumns& Columns() const { return m_columns; }
    const std::string& RowText(int row) const { return m_rows[size_t(row)]; }
    int RowCount() const { return int(m_rows.size()); }
    // The channel header's horizontal extent in the list's client coordinates.
    wxRect ChannelHeaderRect() const { return m_headers[0]; }
    // The double click at a point of the list's client area, as the mouse gives it.
    void DoubleClickAt(const wxPoint& point);

private:
    void WriteAt(int row, int column, const char* two);
    void Rewrite();
    void OnDoubleClick(wxMouseEvent& event);

    int m_identifier = 0;
    int m_channelHeaderId = 0;
    wxRect m_headers[3];
    MidiListColumns m_columns;
    std::vector<std::string> m_rows;
    std::vector<int> m_nameLengths;
};

// The channel chooser over a row: "" and "  1" to "  16"; on a choice it ends with OK.
class CMidiChannelDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ENTRY;
    CMidiChannelDialog(const wxPoint& position, int channel);
    // 0..16, 0 for none or the empty entry.
    int Chosen() const { return m_chosen; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    wxPoint m_position;
    int m_channel;
    int m_chosen = 0;
};

// The row of note n (0..127): number right-aligned in 3, 14 blanks, the note name in 2, a blank,
// the octave right-aligned in 2 (n / 12 - 2 Standard, n / 12 - 1 Yamaha).
std::string MidiNoteRow(int note, bool yamaha);

class CMidiNoteNbDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ENTRY;
    CMidiNoteNbDialog() = default;
    void ChooseConvention(int convention);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
};

// Opened modally by the MIDI page. The chooser returns the new channel, or -1 when it could not open
// or was closed without a choice.
int RunMidiChannelChooser(const ui::ResourceSource& pack, wxWindow* parent, const wxPoint& position, int channel);
void RunMidiNoteChart(const ui::ResourceSource& pack, wxWindow* parent);
