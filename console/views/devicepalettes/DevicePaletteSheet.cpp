#include "console/views/devicepalettes/DevicePaletteSheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/menu.h>

#include "console/core/UiWait.h"
#include "console/screen/DevicePalettePages.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/RenameObjectDialog.h"
#include "console/screen/RgbPickerPage.h"
#include "console/screen/StockEditFields.h"
#include "console/setup/DeviceAddressing.h"
#include "console/views/devicepalettes/PaletteSheetEditing.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/ControlBindings.h"
#include "ui/ListControls.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

using namespace facepack;

// The sheet's template in the facepack, the id its creator passes to CreateFromTemplate.
const int CDevPaletteSheet::TEMPLATE_ID = IDD_DEVICE_PALETTES;

namespace {

// Text and pattern are separated by zero bytes. The written zero at the end and the literal's own
// give the double zero that closes such a list, so the text must travel as a pointer: a copy into
// std::string would stop at the first zero.
constexpr char PALETTE_FILE_FILTER[] = "Device Palette File (*.dvp)\0*.dvp\0";
constexpr int HELP_PAGE_DEVICES = 27;

// The radio buttons top to bottom, with the list page each one shows.
constexpr int PAGE_COMMANDS[CDevPaletteSheet::PAGE_COUNT] = {
    PALETTE_PAGE_INTENSITY, PALETTE_PAGE_COLOR,  PALETTE_PAGE_GOBOS,   PALETTE_PAGE_FOCUS, PALETTE_PAGE_FRAME,
    PALETTE_PAGE_MOVE,      PALETTE_PAGE_EFFECT, PALETTE_PAGE_CONTROL, PALETTE_PAGE_EXTRA, PALETTE_PAGE_ALL,
};

// Turns a page command into its index in PAGE_COMMANDS and m_pages: PALETTE_PAGE_COLOR gives 1,
// while an id that is no page button, such as IDC_DEVPAL_ADD, gives -1. OnCommand uses that -1 to
// tell the two sorts of control apart.
int PageSlot(int pageCommand)
{
    for (int i = 0; i < CDevPaletteSheet::PAGE_COUNT; ++i)
        if (PAGE_COMMANDS[i] == pageCommand)
            return i;
    return -1;
}

// The show's texts are Windows-1252 bytes and the controls take Unicode, so the text goes through
// UTF-8: the byte E9 becomes C3 A9 and is shown as é.
wxString Shown(const std::string& cp1252)
{
    return wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252));
}

// The variable counts as set whatever its value. The line goes to stderr behind the prefix
// palette-sheet:, so a button at 10,20 of 90 by 24 comes out as
// palette-sheet:place:<id>:10:20:90:24.
void TellTestMode(const std::string& line)
{
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "palette-sheet:%s\n", line.c_str());
}

// "place:<id>:x:y:w:h", the control's rectangle on the screen, for the tests that click it from
// outside.
void TellPlace(const wxWindow* control)
{
    if (control == nullptr || !std::getenv("BREVANTOR_TEST_MODE"))
        return;
    const wxRect r = control->GetScreenRect();
    TellTestMode("place:" + std::to_string(control->GetId()) + ":" + std::to_string(r.x) + ":" + std::to_string(r.y) +
                 ":" + std::to_string(r.width) + ":" + std::to_string(r.height));
}

}  // namespace

// Makes the preview only when both the store and the guard are given. Without it the sheet still
// edits palettes, but choosing a device ends in the error box and the mode stays Blind.
CDevPaletteSheet::CDevPaletteSheet(DevicePaletteSheetServices services, const ui::ResourceSource& pack,
                                   int screenSizeClass)
    : CConsoleDialog(2, 12), m_services(std::move(services)), m_pack(pack), m_sizeClass(screenSizeClass)
{
    // Must be set before the template is created, so that the name control is made as the class
    // NameField() looks it up by; otherwise OnInitDialog finds no name field and refuses to open.
    SetControlClass(IDC_DEVPAL_NAME, ui::CreatedAs<CXPOPUPEditTextCtrl>());
    if (m_services.store && m_services.guard)
        m_preview = std::make_unique<PalettePreview>(*m_services.store, *m_services.guard);
}

// Covers a sheet that is deleted without Destroy, for instance after OnInitDialog returned false.
// After a Destroy this call finds m_ended set and does nothing.
CDevPaletteSheet::~CDevPaletteSheet()
{
    EndPreview();
}

// Gives back what the sheet took. The two taken flags limit this to what OnInitDialog really
// switched off, so a sheet that failed early does not turn on keys it never turned off. The
// automatic save returns to its enabled setting, not to the value the switch held at opening.
void CDevPaletteSheet::EndPreview()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_preview)
        m_preview->GoBlind();
    if (m_keysTaken)
        ui::ExchangeConsoleKeysEnabled(true);
    if (m_autoSaveTaken && m_services.autoSaveArmed)
        m_services.autoSaveArmed->store(m_services.autoSaveEnabled);
}

bool CDevPaletteSheet::Destroy()
{
    // Before the base call, because the toolkit may delete a top-level window later: the outputs
    // and the keys come back at closing, not when the object is finally freed.
    EndPreview();
    return CConsoleDialog::Destroy();
}

wxListBox* CDevPaletteSheet::Palettes() const
{
    return Control<wxListBox>(IDC_DEVPAL_PALETTES);
}

wxComboBox* CDevPaletteSheet::Devices() const
{
    return Control<wxComboBox>(IDC_DEVPAL_DEVICE);
}

CXPOPUPEditTextCtrl* CDevPaletteSheet::NameField() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_DEVPAL_NAME);
}

// Makes a page on first use and keeps it in its slot, hidden; callers do the showing. Returns null
// for an id outside the table and for a page that could not be created. A failed creation leaves
// the slot empty, so the next call tries again.
CDevPalPageList* CDevPaletteSheet::ListPage(int pageCommand)
{
    const int slot = PageSlot(pageCommand);
    if (slot < 0)
        return nullptr;
    if (!m_pages[slot]) {
        CDevPalPageList* page = nullptr;
        switch (pageCommand) {
        case PALETTE_PAGE_INTENSITY:
            page = new CDevPalPageIntensity(*this);
            break;
        case PALETTE_PAGE_COLOR:
            page = new CDevPalPageColor(*this);
            break;
        case PALETTE_PAGE_GOBOS:
            page = new CDevPalPageGobos(*this);
            break;
        case PALETTE_PAGE_FOCUS:
            page = new CDevPalPageFocus(*this);
            break;
        case PALETTE_PAGE_FRAME:
            page = new CDevPalPageFrame(*this);
            break;
        case PALETTE_PAGE_MOVE:
            page = new CDevPalPageMove(*this);
            break;
        case PALETTE_PAGE_EFFECT:
            page = new CDevPalPageEffect(*this);
            break;
        case PALETTE_PAGE_CONTROL:
            page = new CDevPalPageControl(*this);
            break;
        case PALETTE_PAGE_EXTRA:
            page = new CDevPalPageExtra(*this);
            break;
        // Reached for PALETTE_PAGE_ALL alone: PageSlot has already turned away ids that are not in
        // the table.
        default:
            page = new CDevPalPageAll(*this);
            break;
        }
        if (!page->Create(this, m_pack, m_place)) {
            page->Destroy();
            return nullptr;
        }
        page->Hide();
        m_pages[slot] = page;
    }
    return m_pages[slot];
}

// Makes the picker on first use. Unlike ListPage it remembers a failure in m_rgbRefused, so a
// picker that cannot be created is tried once and callers then get null each time.
CDevPalPageColorRGB* CDevPaletteSheet::RgbPage()
{
    if (!m_rgb && !m_rgbRefused) {
        auto* page = new CDevPalPageColorRGB(*this);
        if (!page->Create(this, m_pack, m_place)) {
            page->Destroy();
            m_rgbRefused = true;
            return nullptr;
        }
        page->Hide();
        m_rgb = page;
    }
    return m_rgb;
}

bool CDevPaletteSheet::NullPageShown() const
{
    return m_null && m_null->IsShown();
}

double CDevPaletteSheet::DialogScale() const
{
    return DialogScaleFactor(m_sizeClass);
}

// Pages pass UTF-8 here and the box takes Windows-1252, hence the conversion. ErrorBox below
// passes its text on unchanged, so its callers must hand it bytes the box can show.
void CDevPaletteSheet::ShowWarningBox(const char* text)
{
    if (m_services.warnBox)
        m_services.warnBox(platform::Utf8ToCp1252(text).c_str());
}

void CDevPaletteSheet::ErrorBox(const char* text) const
{
    if (m_services.errorBox)
        m_services.errorBox(text);
}

// Sets the sheet up in an order that matters: the frame and the show are checked before anything
// global is touched, then the keys and the automatic save go off, then controls, pages and lists
// are filled. Returning false after that point leaves the switches to EndPreview.
bool CDevPaletteSheet::OnInitDialog()
{
    if (!InitDialogFrame(&m_frame, this, 2, 12) || !m_services.show || !m_services.show->palettes)
        return false;
    ui::ExchangeConsoleKeysEnabled(false);
    m_keysTaken = true;
    if (m_services.autoSaveArmed) {
        m_services.autoSaveArmed->store(0);
        m_autoSaveTaken = true;
    }
    // Later code uses these three controls without a null check, so the sheet does not open
    // without them.
    if (!Palettes() || !Devices() || !NameField())
        return false;

    // The empty page now, every other page when it is first needed, each at the placeholder's
    // top-left corner, hidden.
    if (wxWindow* holder = Control(IDC_DEVPAL_PAGE_PLACE))
        m_place = holder->GetPosition();
    m_null = new CDevPalPageNull();
    if (!m_null->Create(this, m_pack, m_place))
        return false;
    HideAllPages();

    ApplyEditFieldSpec(*NameField(), StockEditFieldSpecs[EDITSPEC_NAME30]);
    FillDeviceChoice();
    Devices()->SetSelection(0);
    ChooseDevice(0);
    FillPaletteList();
    // Any line below 1 means no palette: this shows the empty page again after HideAllPages and
    // clears the radio buttons.
    SelectPalette(-1);
    BindQuickHelpKey(this, HELP_PAGE_DEVICES);
    // The places are the shown window's: told once the modal loop runs.
    CallAfter([this] { TellPlacesInTestMode(); });
    return true;
}

void CDevPaletteSheet::TellPlacesInTestMode() const
{
    for (int id : {IDC_DEVPAL_DEVICE, IDC_DEVPAL_ADD, IDC_DEVPAL_MODIFY, IDC_DEVPAL_DELETE_PALETTE})
        TellPlace(Control(id));
    for (int command : PAGE_COMMANDS)
        TellPlace(Control(command));
    // Told last, so a reader that waits for "open" already has the rectangles of the buttons.
    TellTestMode("open");
}

// Stores a number in each line's client data pointer by way of intptr_t. The sign survives the
// round trip, so a blank line's -1 comes back as -1 in ChooseDevice.
void CDevPaletteSheet::FillDeviceChoice()
{
    wxComboBox* combo = Devices();
    combo->Clear();
    wxArrayString texts;
    std::vector<void*> data;
    for (const DeviceChoiceLine& line : DeviceChoiceLines(*m_services.show)) {
        texts.Add(Shown(line.text));
        data.push_back(reinterpret_cast<void*>(static_cast<intptr_t>(line.itemData)));
    }
    combo->Append(texts, data.data());
}

// Replaces the whole list from the table, which keeps line numbers equal to table indexes after a
// change or a removal. The selection is dropped; callers choose a new one.
void CDevPaletteSheet::FillPaletteList()
{
    wxListBox* list = Palettes();
    wxArrayString names;
    for (const std::string& name : PaletteListNames(*m_services.show))
        names.Add(Shown(name));
    list->Set(names);
    list->SetSelection(wxNOT_FOUND);
}

// wxNOT_FOUND is -1, so a missing list and a list without a selection look the same to callers.
int CDevPaletteSheet::SelectedLine() const
{
    wxListBox* list = Palettes();
    return list ? list->GetSelection() : -1;
}

// Also resets m_rgbForm, so code that shows the picker must set the flag after this call, as
// SelectPalette does.
void CDevPaletteSheet::HideAllPages()
{
    if (m_null)
        m_null->Hide();
    if (m_rgb)
        m_rgb->Hide();
    for (CDevPalPageList* page : m_pages)
        if (page)
            page->Hide();
    m_rgbForm = false;
}

void CDevPaletteSheet::ShowOnly(wxWindow* page)
{
    HideAllPages();
    if (page)
        page->Show();
}

// Makes the buttons match m_currentPage. With page 0 it unchecks them all and leaves the focus
// where it is, so the arrow keys keep working in the palette list; with a real page the focus
// moves to its button.
void CDevPaletteSheet::CheckCurrentRadio()
{
    for (int command : PAGE_COMMANDS)
        if (wxWindow* radio = Control(command))
            ui::SetControlChecked(radio, command == m_currentPage);
    if (m_currentPage != 0)
        if (wxWindow* radio = Control(m_currentPage))
            radio->SetFocus();
}

// Moves the preview between Blind and Live. The line's data is a zero-based channel: the line
// "[1]Acme < PAR" holds 0 and is reported as device:1. Negative data, or an index outside the
// combo box, means Blind.
void CDevPaletteSheet::ChooseDevice(int comboIndex)
{
    wxComboBox* combo = Devices();
    int data = -1;
    if (combo && comboIndex >= 0 && comboIndex < static_cast<int>(combo->GetCount()))
        data = static_cast<int>(reinterpret_cast<intptr_t>(combo->GetClientData(comboIndex)));
    wxListBox* parameters = Control<wxListBox>(IDC_DEVPAL_PARAMETERS);
    wxWindow* mode = Control(IDC_DEVPAL_MODE);
    if (data < 0) {
        if (m_preview)
            m_preview->GoBlind();
        if (mode)
            mode->SetLabel(" Mode : Blind");
        if (parameters)
            parameters->Clear();
        TellTestMode("device:-1");
        return;
    }
    // m_preview exists only if the store does, so getting past this test also makes the store
    // access below valid.
    if (data >= CONSOLE_CHANNELS || !m_preview) {
        if (m_preview)
            m_preview->ChooseDevice(-1);
        ErrorBox(PALETTE_DEVICE_LOAD_ERROR);
        return;
    }
    m_preview->ChooseDevice(data);
    m_deviceChannel = data;
    if (parameters) {
        parameters->Clear();
        const LiveDeviceRecord& device = m_services.store->devices[data];
        // The count is a byte from the record, so it is held to the size of the parameter array
        // before the loop uses it.
        const int count = std::min<int>(device.parameterCount, DEVICE_MAX_PARAMETERS);
        for (int j = 0; j < count; ++j) {
            const DeviceParameterRecord& p = device.parameters[j];
            // The name may fill its array with no closing zero; strnlen stops at the array's end.
            parameters->Append(Shown(std::string(p.name, strnlen(p.name, sizeof p.name))));
        }
    }
    if (mode)
        mode->SetLabel(" Mode : Live");
    TellTestMode("device:" + std::to_string(data + 1));
}

// Serves the page buttons. A page already on screen is left alone. With the picker up the colour
// list is hidden, so choosing the colour button brings the list form back.
void CDevPaletteSheet::ShowPage(int pageCommand)
{
    CDevPalPageList* page = ListPage(pageCommand);
    if (!page || page->IsShown())
        return;
    ShowOnly(page);
    m_currentPage = pageCommand;
    for (int id : {IDC_DEVPAL_KIND, IDC_DEVPAL_VALUE})
        TellPlace(page->FindWindow(id));
    TellTestMode("page:" + std::to_string(pageCommand));
}

// Shows the palette of a list line and sends it to the preview. Lines up to 0 show the empty page.
// A record whose destination has no page changes the name field but leaves the pages and
// m_currentPage as they were.
void CDevPaletteSheet::SelectPalette(int line)
{
    DevicePaletteRecord record;
    if (line <= 0) {
        if (!NullPageShown())
            ShowOnly(m_null);
        m_currentPage = 0;
        CheckCurrentRadio();
        return;
    }
    if (!GetDevicePalette(*m_services.show, line, record)) {
        ErrorBox(PALETTE_LOAD_ERROR);
        return;
    }
    // Limited to 32 bytes because a full name need not end in a zero.
    NameField()->SetValidatedText(std::string(record.paletteName, strnlen(record.paletteName, 32)));
    const PaletteDestination destination = PaletteDestinationOf(record);
    CDevPalPageList* page = destination.view == PaletteView::ListPage ? ListPage(destination.page) : nullptr;
    if (page) {
        if (!page->IsShown())
            ShowOnly(page);
        m_currentPage = destination.page;
        const int flag = page->PreviewFlag();
        // Runs before the copy below, while the page still holds the previous record: its pairs go
        // out first, then those of the new palette. Swapping the two would lose the old pairs.
        for (const PalettePair& pair : PalettePairs(page->PalettePageRecord(), false)) {
            // HandlePaletteCommand reads the pair from m_previewEntry, not from its arguments, so
            // the entry is filled before each send.
            m_previewEntry = {pair.kind, pair.value};
            SendPaletteCommand(CONSOLE_CMD_PAL_PREVIEW_ONE, flag);
        }
        // Copies into the page's own record, so references a caller holds to PalettePageRecord()
        // stay valid and see the new palette.
        std::memcpy(&page->PalettePageRecord(), &record, sizeof record);
        page->Refill();
        for (const PalettePair& pair : PalettePairs(record)) {
            m_previewEntry = {pair.kind, pair.value};
            SendPaletteCommand(CONSOLE_CMD_PAL_PREVIEW_ONE, flag);
        }
    } else if (destination.view == PaletteView::RgbPage && RgbPage()) {
        CDevPalPageList* color = ListPage(PALETTE_PAGE_COLOR);
        if (color && !color->IsShown())
            ShowOnly(color);
        m_currentPage = PALETTE_PAGE_COLOR;
        m_rgb->LoadRecord(record);
        if (color)
            color->Hide();
        m_rgb->Show();
        // After ShowOnly above, which clears this flag. BuildFromCurrentPage relies on it to read
        // the picker instead of the colour list.
        m_rgbForm = true;
    }
    CheckCurrentRadio();
}

// Builds a record from the current page and the name field, and leaves the table untouched. The
// name is checked first, so a refused one flashes the field before any page is read.
bool CDevPaletteSheet::BuildFromCurrentPage(DevicePaletteRecord& out)
{
    if (m_currentPage == 0)
        return false;
    CXPOPUPEditTextCtrl* field = NameField();
    std::string name;
    if (!TakeValidatedText(*field, StockEditFieldSpecs[EDITSPEC_NAME30].textLimit, sizeof out.paletteName, name)) {
        FlashInvalidField(field);
        return false;
    }
    if (m_currentPage == PALETTE_PAGE_COLOR && m_rgbForm && RgbPage()) {
        m_rgb->BuildRecord(out);
        std::memset(out.paletteName, 0, sizeof out.paletteName);
        // At most one byte less than the field is copied over zeros, so the name ends in a zero
        // and no bytes of an earlier name remain.
        std::memcpy(out.paletteName, name.data(), std::min(name.size(), sizeof out.paletteName - 1));
        return true;
    }
    CDevPalPageList* page = ListPage(m_currentPage);
    if (!page)
        return false;
    // The page's working record takes the family (and the list form) as it is copied.
    page->PalettePageRecord().family = PaletteFamilyOfPage(m_currentPage);
    if (m_currentPage == PALETTE_PAGE_COLOR)
        page->PalettePageRecord().colorOptions = PALETTE_COLOR_LIST_FORM;
    return BuildListPagePalette(m_currentPage, page->PalettePageRecord(), name.c_str(), out);
}

// The new record goes to the end of the table and its name to the end of the list, so the returned
// index is also the new line.
void CDevPaletteSheet::Add()
{
    DevicePaletteRecord record{};
    if (!BuildFromCurrentPage(record))
        return;
    const int index = AppendDevicePalette(*m_services.show, record);
    if (index < 0) {
        ErrorBox(PALETTE_CREATE_ERROR);
        return;
    }
    wxListBox* list = Palettes();
    list->Append(Shown(std::string(record.paletteName, strnlen(record.paletteName, 32))));
    list->SetSelection(index);
}

// Replaces the selected record, then blinks: the empty page for MODIFY_BLINK_MS, then the palette
// again. The record is built before the blink, because SelectPalette(-1) sets m_currentPage to 0
// and nothing could be built afterwards.
void CDevPaletteSheet::Modify()
{
    const int line = SelectedLine();
    if (line < 1)
        return;
    DevicePaletteRecord record{};
    if (!BuildFromCurrentPage(record))
        return;
    if (!ReplaceDevicePalette(*m_services.show, line, record)) {
        ErrorBox(PALETTE_MODIFY_ERROR);
        return;
    }
    FillPaletteList();
    SelectPalette(-1);
    // The wait handles messages, and one of them may close the sheet. The handle is taken
    // beforehand and looked up again, so no member is touched once the window is gone.
    const ui::WindowHandle self = Handle();
    WaitPumpingMessages(MODIFY_BLINK_MS);
    if (!ui::WindowFromHandle(self))
        return;
    Palettes()->SetSelection(line);
    // Selecting the line from code raises no event, so the record is loaded here; this also sends
    // the changed values to a Live device.
    SelectPalette(line);
}

void CDevPaletteSheet::Delete()
{
    const int line = SelectedLine();
    if (line < 1)
        return;
    if (!RemoveDevicePalette(*m_services.show, line)) {
        ErrorBox(PALETTE_REMOVE_ERROR);
        return;
    }
    FillPaletteList();
    SelectPalette(-1);
}

void CDevPaletteSheet::SendPaletteCommand(int code, int lParam)
{
    HandlePaletteCommand(code, lParam);
}

// Goes through the message queue and comes back in OnMessage, so the calling page has returned
// before the sheet hides or shows anything. SendPaletteCommand acts at once instead.
void CDevPaletteSheet::PostPaletteCommand(int code, int lParam)
{
    ui::PostUiMessage(Handle(), WM_CONSOLE_COMMAND, static_cast<uint64_t>(code), lParam);
}

void CDevPaletteSheet::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_CONSOLE_COMMAND) {
        const int code = static_cast<int>(event.WParam());
        // Takes just the four codes HandlePaletteCommand knows; other console commands go on to
        // the base class.
        if (code == CONSOLE_CMD_PAL_COLOR_LIST || code == CONSOLE_CMD_PAL_COLOR_RGB ||
            code == CONSOLE_CMD_PAL_PREVIEW_ONE || code == CONSOLE_CMD_PAL_PREVIEW_SET) {
            HandlePaletteCommand(code, static_cast<int>(event.LParam()));
            return;
        }
    }
    CConsoleDialog::OnMessage(event);
}

// The colour commands swap the list and the picker without touching m_currentPage, as both belong
// to the colour page. The preview commands read m_previewEntry or m_previewBuffer, which the page
// must have filled first.
void CDevPaletteSheet::HandlePaletteCommand(int code, int lParam)
{
    const bool open = lParam == PALETTE_PREVIEW_OPEN_INTENSITY;
    switch (code) {
    case CONSOLE_CMD_PAL_COLOR_LIST:
        if (m_rgb)
            m_rgb->Hide();
        if (CDevPalPageList* color = ListPage(PALETTE_PAGE_COLOR))
            color->Show();
        m_rgbForm = false;
        return;
    case CONSOLE_CMD_PAL_COLOR_RGB:
        if (!RgbPage())
            return;
        if (CDevPalPageList* color = ListPage(PALETTE_PAGE_COLOR))
            color->Hide();
        if (m_rgb)
            m_rgb->Show();
        m_rgbForm = true;
        return;
    case CONSOLE_CMD_PAL_PREVIEW_ONE:
        if (m_preview)
            m_preview->PreviewOne(m_previewEntry.kind, m_previewEntry.value, open);
        return;
    case CONSOLE_CMD_PAL_PREVIEW_SET:
        if (m_preview)
            m_preview->PreviewPairs(m_previewBuffer.kind, m_previewBuffer.value, PALETTE_PREVIEW_PAIRS, open);
        return;
    default:
        return;
    }
}

void CDevPaletteSheet::OnCommand(int id, int code)
{
    // The ids of the radio buttons are the page commands themselves, so an id found in the table
    // is passed on unchanged.
    if (PageSlot(id) >= 0) {
        ShowPage(id);
        return;
    }
    switch (id) {
    case IDC_DEVPAL_DEVICE:
        if (code == ui::CBN_SELCHANGE)
            ChooseDevice(Devices()->GetSelection());
        return;
    case IDC_DEVPAL_PALETTES:
        if (code == ui::LBN_SELCHANGE)
            SelectPalette(SelectedLine());
        return;
    case IDC_DEVPAL_ADD:
        return Add();
    case IDC_DEVPAL_MODIFY:
        return Modify();
    case IDC_DEVPAL_DELETE_PALETTE:
        return Delete();
    case IDC_DEVPAL_FILE_MENU:
        return FileMenu();
    default:
        CConsoleDialog::OnCommand(id, code);
    }
}

// The entries use command ids less 32900: export 32923 is entry 23 and import 32924 is entry 24. A
// file box opens only for the entry chosen, and the path it gives is Windows-1252, converted to
// the UTF-8 the file functions take.
void CDevPaletteSheet::FileMenu()
{
    wxWindow* button = Control(IDC_DEVPAL_FILE_MENU);
    if (!button)
        return;
    wxMenu menu;
    menu.Append(FileMenuItemOf(ID_EXPORT_PALETTE), "Export Device Palette ...");
    menu.Append(FileMenuItemOf(ID_IMPORT_PALETTE), "Import Device Palette ...");
    // Opening upwards from the button's top-left corner: the menu's two lines above it.
    const wxRect place = button->GetRect();
    const int lines = static_cast<int>(menu.GetMenuItemCount());
    const int item = ui::PopupMenuCommand(this, menu, place.GetTopLeft() - wxPoint(0, lines * GetCharHeight() * 2));
    std::string path;
    if (item == FileMenuItemOf(ID_EXPORT_PALETTE) && ChooseFile(true, "Export Device Palette", path))
        ExportSelected(platform::Cp1252ToUtf8(path));
    else if (item == FileMenuItemOf(ID_IMPORT_PALETTE) && ChooseFile(false, "Import Device Palette", path))
        ImportFrom(platform::Cp1252ToUtf8(path));
}

// False when a service is missing, the documents folder is unknown or the operator cancels; path
// counts only with true.
bool CDevPaletteSheet::ChooseFile(bool save, const char* title, std::string& path)
{
    if (!m_services.fileBox || !m_services.documentsFolder)
        return false;
    const std::string folder = m_services.documentsFolder();
    if (folder.empty())
        return false;
    return m_services.fileBox(save, title, PALETTE_FILE_FILTER, folder, "dvp", path);
}

// Passes the selection on even when it is -1; the export function then reports the missing
// selection through the callback.
void CDevPaletteSheet::ExportSelected(const std::string& path)
{
    ExportDevicePalette(*m_services.show, SelectedLine(), path, m_services.programVersionText,
                        [this](const char* text) { ErrorBox(text); });
}

// The rename prompt is run by the import when it needs another name, and leaving it by anything
// but OK returns false to the import. The record lands at the end of the table, so appending its
// name keeps list and table in step.
void CDevPaletteSheet::ImportFrom(const std::string& path)
{
    RenameObjectPrompt prompt(this, m_pack, IDD_RENAME, &StockEditFieldSpecs[EDITSPEC_NAME30]);
    const int index = ImportDevicePalette(
        *m_services.show, path, m_services.programVersionText,
        [&](const char* caption, const char* message, char* name, std::size_t size) {
            return prompt.Run(caption, message, name, size) == ui::IDOK;
        },
        [this](const char* text) { ErrorBox(text); });
    if (index <= 0)
        return;
    const ShowObject& show = *m_services.show;
    Palettes()->Append(
        Shown(std::string(show.palettes[index].paletteName, strnlen(show.palettes[index].paletteName, 32))));
    Palettes()->SetSelection(index);
    SelectPalette(index);
}
