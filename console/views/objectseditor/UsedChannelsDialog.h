#pragma once
// "Used / Unused Channels": the 512 channels as icons, marked used or unused by the whole show or
// by one kind of show object (the combo's entry), with the count of used channels. Reads only.
#include "console/records/ShowRecords.h"
#include "console/screen/DialogLook.h"
#include "console/views/objectseditor/TrackChannelsDialog.h"

#include <wx/imaglist.h>

#include <cstdint>
#include <memory>
#include <string>

class CListCtrlExtend;
class wxComboBox;

inline constexpr int USED_CHANNELS_COLUMN_PIXELS = 80;

// The icons of the list: used, unused, used by a device.
inline constexpr int USED_ICON_USED = 0;
inline constexpr int USED_ICON_UNUSED = 1;
inline constexpr int USED_ICON_DEVICE = 2;

// The icon of a channel's usage marks.
int UsedChannelIcon(uint8_t marks);
// The count line: " Used : %3d".
std::string UsedCountText(int used);

class CUsedChannelsDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;

    explicit CUsedChannelsDialog(const EditorSubDialogSetting& setting);
    ~CUsedChannelsDialog() override;

    CListCtrlExtend* List() const;
    wxComboBox* Kind() const;
    // Marks of the combo's entry (0 All .. 7 Devices), and the list rebuilt from them.
    void ShowEntry(int entry);
    int UsedCount() const { return m_usedCount; }
    const uint8_t* UsageMarks() const { return m_usageMarks; }
    // 80 pixels times the screen-size factor.
    int ColumnWidth() const { return m_columnWidth; }

protected:
    bool OnInitDialog() override;

private:
    void Rebuild();

    EditorSubDialogSetting m_setting;
    std::unique_ptr<wxImageList> m_images;
    uint8_t m_usageMarks[CONSOLE_CHANNELS] = {};
    int32_t m_usedCount = 0;
    int m_columnWidth = 0;
};

// The editor's opener: runs the dialog modally; its DoModal result.
int RunUsedChannelsDialog(wxWindow* parent, const EditorSubDialogSetting& setting);
