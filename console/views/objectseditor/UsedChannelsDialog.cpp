/*
 * Shows every console channel as a small icon that tells whether the chosen kind of show object
 * uses it, and counts the used ones. Setup prepares the list, its pictures and the combo, then
 * shows the entry for all kinds. From then on each combo change goes through ShowEntry, which
 * computes one mark byte per channel and has Rebuild refill the list and the count line from those
 * bytes. The marks are a snapshot, so a later change in the show appears only at the next
 * ShowEntry.
 */
#include "console/views/objectseditor/UsedChannelsDialog.h"

#include "console/records/ConsoleStore.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/UiImageTable.h"
#include "console/setup/DeviceAddressing.h"
#include "console/showfile/CueEditOps.h"
#include "screenpack/FacepackIds.h"
#include "ui/DrawingObjects.h"
#include "ui/UiApp.h"

#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <cstdio>
#include <cstdlib>

using namespace facepack;

const int CUsedChannelsDialog::TEMPLATE_ENTRY = IDD_USED_CHANNELS_ENTRY;

namespace {

// The three pictures, from the view icons of the cue list's header (16 x 16).
constexpr int kIconViews[3] = {6, 7, 8};

wxBitmap IconPicture(int view)
{
    const wxIcon& icon = TheUiImageTable().viewIcons[view].Get();
    // Without its icon (images not loaded) a picture of its own shade, so the three stay apart.
    wxBitmap picture(16, 16, 24);
    {
        // The inner block ends the drawing context, which releases the bitmap before it is
        // returned.
        wxMemoryDC dc(picture);
        // Views 6, 7 and 8 give the greys 0x40, 0x80 and 0xC0.
        dc.SetBackground(wxBrush(wxColour(0x40 * (view - 5), 0x40 * (view - 5), 0x40 * (view - 5))));
        dc.Clear();
    }
    if (icon.IsOk()) {
        wxBitmap drawn;
        drawn.CopyFromIcon(icon);
        if (drawn.IsOk() && drawn.GetWidth() == 16 && drawn.GetHeight() == 16)
            return drawn;
        // The image list holds 16 x 16 pictures, so an icon of another size is scaled to fit.
        wxImage scaled = drawn.ConvertToImage().Rescale(16, 16);
        return wxBitmap(scaled, 24);
    }
    return picture;
}

}  // namespace

int UsedChannelIcon(uint8_t marks)
{
    if (marks == 0)
        return USED_ICON_UNUSED;
    // The device bit wins over the others: a channel marked by both a group and a device gets the
    // device icon.
    return (marks & USAGE_DEVICE) != 0 ? USED_ICON_DEVICE : USED_ICON_USED;
}

std::string UsedCountText(int used)
{
    char text[32];
    std::snprintf(text, sizeof text, " Used : %3d", used);
    return text;
}

CUsedChannelsDialog::CUsedChannelsDialog(const EditorSubDialogSetting& setting)
    : CConsoleDialog(2, 12), m_setting(setting)
{
    // The list's class is set before the template creates the controls, so that List finds a
    // control of that type.
    SetControlClass(IDC_USED_CHANNELS_LIST, ConsoleControlClass<CListCtrlExtend>());
}

// The list only borrows the images. m_images goes away with this class's members, before the base
// class is destroyed, so the list must let go of them first.
CUsedChannelsDialog::~CUsedChannelsDialog()
{
    if (CListCtrlExtend* list = List())
        list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

CListCtrlExtend* CUsedChannelsDialog::List() const
{
    return Control<CListCtrlExtend>(IDC_USED_CHANNELS_LIST);
}

wxComboBox* CUsedChannelsDialog::Kind() const
{
    return Control<wxComboBox>(IDC_USED_CHANNELS_KIND);
}

bool CUsedChannelsDialog::OnInitDialog()
{
    // ShowEntry dereferences the show and the store unchecked and relies on this test.
    if (m_setting.show == nullptr || m_setting.store == nullptr || !CConsoleDialog::OnInitDialog())
        return false;
    CListCtrlExtend* list = List();
    wxComboBox* kind = Kind();
    if (!list || !kind)
        return false;
    list->SetWindowStyleFlag((list->GetWindowStyleFlag() & ~wxLC_MASK_TYPE) | wxLC_SMALL_ICON);
    m_images = std::make_unique<wxImageList>(16, 16, false, 2);
    // The order of adding fixes the indexes: views 6, 7 and 8 become 0, 1 and 2, the used, unused
    // and device icons.
    for (int view : kIconViews)
        m_images->Add(IconPicture(view));
    list->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    const ColorBrush& look = TheColorBrushTable().Entry(1);
    list->SetBackgroundColour(ui::FromColorRef(look.back));
    list->SetForegroundColour(ui::FromColorRef(look.text));
    list->ApplyListFont();
    // The width of the icon view's column; the toolkit's own icon view lays items out by their
    // size and has no column, so the width is set only where a column exists.
    m_columnWidth = ScaleDialogWidth(USED_CHANNELS_COLUMN_PIXELS, m_setting.screenSizeClass);
    if (list->GetColumnCount() > 0)
        list->SetColumnWidth(0, m_columnWidth);
    kind->Clear();
    for (const char* name : USAGE_ENTRY_NAMES)
        kind->Append(name);
    kind->SetSelection(USAGE_ENTRY_ALL);
    kind->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        if (wxComboBox* combo = Kind())
            ShowEntry(combo->GetSelection());
    });
    // Selecting an entry in code raises no combo event, so the first fill is called directly.
    ShowEntry(USAGE_ENTRY_ALL);
    return true;
}

void CUsedChannelsDialog::ShowEntry(int entry)
{
    // An entry out of range, such as the -1 of a combo without a selection, falls back to All,
    // which also keeps the name lookup below in bounds.
    if (entry < 0 || entry >= USAGE_ENTRY_COUNT)
        entry = USAGE_ENTRY_ALL;
    ComputeUsageMarks(*m_setting.show, *m_setting.store, entry, m_usageMarks);
    Rebuild();
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "used:%s:%d\n", USAGE_ENTRY_NAMES[entry], m_usedCount);
}

void CUsedChannelsDialog::Rebuild()
{
    CListCtrlExtend* list = List();
    if (!list)
        return;
    list->Freeze();
    list->DeleteAllItems();
    m_usedCount = 0;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        char label[8];
        std::snprintf(label, sizeof label, "%03d", ch + 1);
        const int icon = UsedChannelIcon(m_usageMarks[ch]);
        if (icon != USED_ICON_UNUSED)
            ++m_usedCount;
        list->InsertItem(ch, label, icon);
    }
    list->Thaw();
    if (wxWindow* count = Control<wxWindow>(IDC_USED_CHANNELS_COUNT))
        count->SetLabel(UsedCountText(m_usedCount));
}

int RunUsedChannelsDialog(wxWindow* parent, const EditorSubDialogSetting& setting)
{
    // A missing pointer or a template that cannot be created gives the same result as the
    // operator's Cancel.
    if (setting.pack == nullptr || setting.show == nullptr || setting.store == nullptr)
        return ui::IDCANCEL;
    CUsedChannelsDialog dialog(setting);
    if (!dialog.CreateFromTemplate(parent, *setting.pack, IDD_USED_CHANNELS))
        return ui::IDCANCEL;
    return dialog.RunModal();
}
