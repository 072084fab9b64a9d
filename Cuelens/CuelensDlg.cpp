/*
 * Shows a light cue file in a dialog and keeps its lists in step with three combos. A load,
 * started by a posted message, the menu or a new dialect, fills the shared document; the view is
 * then rebuilt from it in a fixed order: objects, parts, levels, since each list reads the
 * selection of the one before. A flag silences the lists' own change events while they are filled.
 * In test mode the same steps write lines to standard error, which the window tests wait for. A
 * second dialog shows the file's times, size and counts.
 */
#include "Cuelens/CuelensDlg.h"

#include "platform/PumpedWait.h"
#include "platform/TestMode.h"
#include "ui/IdTable.h"
#include "ui/ListControls.h"
#include "ui/PixelCanvas.h"
#include "ui/WindowMessages.h"

#include <wx/combobox.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

// After the toolkit message dialog it stands in for.
#include <wx/generic/msgdlgg.h>

#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace cuelens {

using platform::TestMode;

namespace {

constexpr int kIconSize = 32;
// Also the number of cells read from each object row, so a row must have at least this many.
constexpr int kColumns = 8;
constexpr int kPartColumns = 5;
constexpr int kLevelItems = 512;
const wxColour kIdentText(208, 208, 208);
const wxColour kDarkGrey(64, 64, 64);

// The position in this list is the dialect number handed to the loader.
const char* const kDialects[] = {"None", "Avab Presto", "Avab Congo"};
// In the order of ObjectKind: Kind() casts the combo's position to it, and the same value indexes
// this array and kHeaders.
const char* const kKinds[] = {"Cues", "Groups", "SubMasters", "Patch"};
const char* const kLevels[] = {"%", "dmx"};

// One line per ObjectKind. An empty heading keeps its column, so cells hold the same positions for
// each kind.
const char* const kHeaders[4][kColumns] = {
    {"Cue", "Din", "Tin", "Dout", "Tout", "Twait", "Link", "Text"},
    {"Group", "", "", "", "", "", "", "Text"},
    {"Pg - Sub", "", "Tin", "", "Tout", "", "", "Text"},
    {"", "", "", "", "", "", "", ""},
};
const char* const kPartHeaders[kPartColumns] = {"Part", "Din", "Tin", "Dout", "Tout"};

// Keeps a report on one line: the level item of channel 1 at 100, two lines in the list, is logged
// as 1\n100 with a visible backslash and n.
std::string Escaped(const std::string& text)
{
    std::string line;
    for (char c : text)
        line += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return line;
}

wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

// Texts of the file come as Windows-1252; the list shows them as such.
wxString FileText(const char* text)
{
    return wxString(text, wxCSConv(wxFONTENCODING_CP1252));
}

std::string FileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The listed levels: an icon list in a dark grey with the channel above its level.
wxWindow* MakeLevelList(const ui::ControlPlace& place)
{
    // The signature is the one SetControlClass takes; Create registers this function for the
    // levels control.
    auto* list = new wxListCtrl(place.host, place.tmpl.id, place.pos, place.size,
                                wxLC_ICON | wxLC_ALIGN_TOP | wxLC_SINGLE_SEL | wxBORDER_SIMPLE);
    list->SetBackgroundColour(kDarkGrey);
    list->SetTextColour(kIdentText);
    return list;
}

}  // namespace

const ui::DialogTemplate* CuelensResources::FindTemplate(int id) const
{
    return ui::FindTableTemplate(GeneratedIdTable(), 0, id);
}

bool CuelensResources::GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const
{
    // The cuelens icon is the one image offered; other kinds and ids are refused.
    if (kind != ui::ImageKind::Icon || id != IDI_CUELENS)
        return false;
    info = {kIconSize, kIconSize, 24};
    return true;
}

// A lens over three text lines: a cue file looked at.
bool CuelensResources::RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const
{
    // The buffer must hold 32 x 32 pixels of 4 bytes, 4096 in all; a smaller one is refused before
    // anything is drawn.
    if (kind != ui::ImageKind::Icon || id != IDI_CUELENS || bytes < std::size_t(kIconSize) * kIconSize * 4)
        return false;
    ui::PixelCanvas canvas(rgba, kIconSize, kIconSize);
    canvas.Fill(ui::Rgba{64, 64, 64, 255});
    const ui::Rgba grey{208, 208, 208, 255};
    // Three bars, 3 pixels high, with their tops at 6, 14 and 22.
    for (int i = 0; i < 3; ++i)
        canvas.FillRect(4, 6 + i * 8, 24, 3, grey);
    // The second disc, in the background's grey, cuts the first down to a ring 3 pixels wide. Both
    // come after the bars so that the lens covers them.
    canvas.Disc(18, 16, 8, ui::Rgba{0, 160, 220, 255});
    canvas.Disc(18, 16, 5, ui::Rgba{64, 64, 64, 255});
    return true;
}

const CuelensResources& Resources()
{
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // the dialogs that use it.
    static const CuelensResources resources;
    return resources;
}

// The prefix comes from the caller: "what" is written as given, followed by a colon and the
// escaped text. The flush lets a test that polls the log see the line at once.
void ReportTestLine(const char* what, const std::string& text)
{
    if (!TestMode())
        return;
    std::fprintf(stderr, "%s:%s\n", what, Escaped(text).c_str());
    std::fflush(stderr);
}

void ShowErrorBox(wxWindow* owner, const std::string& text)
{
    // Reported before ShowModal, which returns only after the box is answered; a test could
    // otherwise not learn that the box is up.
    ReportTestLine("box:error", text);
    wxGenericMessageDialog box(owner, Utf8(text), CUELENS_CAPTION, wxOK | wxICON_ERROR);
    box.ShowModal();
}

CCuelensDlg::CCuelensDlg(CuelensDocument& doc) : m_document(doc)
{
}

CCuelensDlg::~CCuelensDlg()
{
    // Takes back what OnInitDialog set; the document lives on after the dialog.
    m_document.ready = false;
}

bool CCuelensDlg::Create(wxWindow* parent)
{
    // Must come before the template is built, because the controls are made there.
    SetControlClass(IDC_CUELENS_LEVELS, MakeLevelList);
    return CreateFromTemplate(parent, Resources(), IDD_CUELENS);
}

wxListCtrl* CCuelensDlg::ObjectList() const
{
    return Control<wxListCtrl>(IDC_CUELENS_OBJECTS);
}

wxListCtrl* CCuelensDlg::PartList() const
{
    return Control<wxListCtrl>(IDC_CUELENS_PARTS);
}

wxListCtrl* CCuelensDlg::LevelList() const
{
    return Control<wxListCtrl>(IDC_CUELENS_LEVELS);
}

// The cell as UTF-8, whatever encoding the text had in the file.
std::string CCuelensDlg::ObjectCell(long row, int column) const
{
    return ObjectList()->GetItemText(row, column).ToStdString(wxConvUTF8);
}

std::string CCuelensDlg::LevelItem(long item) const
{
    return LevelList()->GetItemText(item).ToStdString(wxConvUTF8);
}

// Fills the combos first, since the labels and the enabling below ask them for the kind and the
// level display. The file is not read here: with a path given, a message is posted and the load
// runs later from the message loop.
bool CCuelensDlg::OnInitDialog()
{
    SetIcon(ui::LoadIconResource(Resources(), IDI_CUELENS));
    auto fill = [this](int id, const char* const* items, int count, int selected) {
        auto* combo = Control<wxComboBox>(id);
        for (int i = 0; i < count; ++i)
            combo->Append(items[i]);
        combo->SetSelection(selected);
    };
    fill(IDC_CUELENS_DIALECT, kDialects, 3, m_document.reader.dialect >= 0 && m_document.reader.dialect < 3 ? 0 : 0);
    fill(IDC_CUELENS_KIND, kKinds, 4, KIND_CUES);
    fill(IDC_CUELENS_LEVEL, kLevels, 2, 0);
    CreateColumns();
    // Parts are shown only when the selected object has some; FillPartList brings the list and its
    // label back.
    PartList()->Hide();
    Control(IDC_CUELENS_PARTS_LABEL)->Hide();
    SetLabels();
    // Until a file is loaded, the menu button and the dialect combo, which EnableControls leaves
    // alone, remain usable.
    EnableControls(false);
    m_document.ready = true;
    if (TestMode())
        Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
            ReportFocus(event.GetWindow());
            // Passes the event on, so that the toolkit's own focus handling still takes place.
            event.Skip();
        });
    if (!m_document.path.empty())
        ui::PostUiMessage(Handle(), WM_DEFERRED_OPEN, DEFERRED_OPEN_TAG);
    return true;
}

// Sets widths and alignment once; SetLabels later changes just the heading texts. The last column,
// for free text, is 256 wide, the others 96.
void CCuelensDlg::CreateColumns()
{
    wxListCtrl* objects = ObjectList();
    for (int c = 0; c < kColumns; ++c)
        objects->InsertColumn(c, kHeaders[KIND_CUES][c],
                              c == 0 || c == kColumns - 1 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_CENTRE,
                              c == kColumns - 1 ? 256 : 96);
    wxListCtrl* parts = PartList();
    for (int c = 0; c < kPartColumns; ++c)
        parts->InsertColumn(c, kPartHeaders[c], c == 0 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_CENTRE, 96);
}

void CCuelensDlg::PaintClient(wxDC& dc)
{
    ui::TemplateDialog::PaintClient(dc);
    if (!m_placesWritten && TestMode()) {
        // Set before the call is queued, so that a second paint does not queue another. CallAfter
        // puts the writing after the current paint event.
        m_placesWritten = true;
        CallAfter([this] { WritePlaces(); });
    }
}

// Writes lines such as "place:menu:10,20,80,24", in screen coordinates, as the tests aim the mouse
// on the whole screen.
void CCuelensDlg::WritePlaces()
{
    auto place = [](const char* name, const wxWindow* window) {
        const wxRect r = window->GetScreenRect();
        ReportTestLine("place", std::string(name) + ":" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                                    std::to_string(r.width) + "," + std::to_string(r.height));
    };
    place("menu", Control(IDC_CUELENS_MENU));
    place("dialect", Control(IDC_CUELENS_DIALECT));
    place("kind", Control(IDC_CUELENS_KIND));
    place("level", Control(IDC_CUELENS_LEVEL));
    place("objects", ObjectList());
    place("levels", LevelList());
    // Comes last: a test that has seen this line can count on the place lines before it.
    ReportTestLine("places", "written");
}

// The control that took the focus, by its name in the place lines: the window tests move the focus
// with the keyboard until it shows on the control they want.
void CCuelensDlg::ReportFocus(wxWindow* window)
{
    static const struct {
        int id;
        const char* name;
    } NAMES[] = {{IDC_CUELENS_MENU, "menu"},    {IDC_CUELENS_DIALECT, "dialect"}, {IDC_CUELENS_KIND, "kind"},
                 {IDC_CUELENS_LEVEL, "level"},  {IDC_CUELENS_OBJECTS, "objects"}, {IDC_CUELENS_PARTS, "parts"},
                 {IDC_CUELENS_LEVELS, "levels"}};
    // The focus may land on an inner window of a combo or list, so the search climbs from there
    // through the parents up to the dialog. A control not in the table writes no line.
    for (wxWindow* w = window; w != nullptr && w != this; w = w->GetParent())
        for (const auto& n : NAMES)
            if (w->GetId() == n.id) {
                ReportTestLine("cuelens:focus", n.name);
                return;
            }
}

// Leaves the object list disabled for the patch, where no object is chosen; SetLabels applies the
// same rule when the kind changes.
void CCuelensDlg::EnableControls(bool enable)
{
    Control(IDC_CUELENS_KIND)->Enable(enable);
    Control(IDC_CUELENS_LEVEL)->Enable(enable);
    Control(IDC_CUELENS_IDENT)->Enable(enable);
    ObjectList()->Enable(enable && Kind() != KIND_PATCH);
    LevelList()->Enable(enable);
}

bool CCuelensDlg::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    if (control != nullptr && control->GetId() == IDC_CUELENS_IDENT) {
        colors.back = kDarkGrey;
        colors.text = kIdentText;
        return true;
    }
    return ui::TemplateDialog::OnCtlColor(kind, control, colors);
}

ObjectKind CCuelensDlg::Kind() const
{
    const int selected = Control<wxComboBox>(IDC_CUELENS_KIND)->GetSelection();
    // An empty selection is -1 and falls back to cues, so the result can index kKinds and kHeaders
    // without a further check.
    return selected >= KIND_CUES && selected <= KIND_PATCH ? static_cast<ObjectKind>(selected) : KIND_CUES;
}

bool CCuelensDlg::Percent() const
{
    // Item 1 is dmx; anything else, an empty selection included, counts as percent.
    return Control<wxComboBox>(IDC_CUELENS_LEVEL)->GetSelection() != 1;
}

int CCuelensDlg::SelectedRow(wxListCtrl* list) const
{
    // Gives -1 when no row is selected, which the callers test for or pass on as "no part".
    return static_cast<int>(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

// Follows the kind and level combos. For the patch the level label ignores the percent or dmx
// choice.
void CCuelensDlg::SetLabels()
{
    const ObjectKind kind = Kind();
    Control(IDC_CUELENS_KIND_NAME)->SetLabel(kKinds[kind]);
    Control(IDC_CUELENS_LEVEL_LABEL)
        ->SetLabel(kind == KIND_PATCH ? "Channel / Dimmer @ Level"
                   : Percent()        ? "Channel / Level [ % ]"
                                      : "Channel / Level [ dmx ]");
    wxListCtrl* objects = ObjectList();
    for (int c = 0; c < kColumns; ++c) {
        wxListItem column;
        // With the text mask alone, the width and alignment from CreateColumns stay as they are.
        column.SetMask(wxLIST_MASK_TEXT);
        column.SetText(kHeaders[kind][c]);
        objects->SetColumn(c, column);
    }
    objects->Enable(m_document.loaded && kind != KIND_PATCH);
}

void CCuelensDlg::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_DEFERRED_OPEN) {
        OnDeferredOpen(event.WParam());
        return;
    }
    ui::TemplateDialog::OnMessage(event);
}

void CCuelensDlg::OnDeferredOpen(uint64_t tag)
{
    // Messages with another tag are dropped, so just the one posted by OnInitDialog starts a load.
    if (tag != DEFERRED_OPEN_TAG)
        return;
    platform::WaitPumping(DEFERRED_OPEN_DELAY_MS);
    LoadCueFile();
}

// Reads the document's path in the chosen dialect and shows the result. It serves the first load,
// a newly opened file and a change of dialect, which has to read the file again.
void CCuelensDlg::LoadCueFile()
{
    const int dialect = Control<wxComboBox>(IDC_CUELENS_DIALECT)->GetSelection();
    // A copy, so that the name used for loading and for the title does not depend on what the load
    // does to the document.
    const std::string path = m_document.path;
    const LoadResult result = LoadCueDocument(m_document, path, dialect < 0 ? 0 : dialect);
    // Counts attempts, failed ones included.
    ++m_loads;
    // A file that could not be read ends here: the title drops the file name, and the message list
    // and the view are not refilled.
    if (result == LOAD_READ_FAILED) {
        SetTitle(CUELENS_CAPTION);
        ReportTestLine("cuelens:title", CUELENS_CAPTION);
        ShowErrorBox(this, CUELENS_READ_ERROR);
        return;
    }
    EnableControls(true);
    const std::string title = FileName(path) + "  -  " + CUELENS_CAPTION;
    SetTitle(Utf8(title));
    ReportTestLine("cuelens:title", title);
    auto* messages = Control<wxListBox>(IDC_CUELENS_MESSAGES);
    // Emptied first, or the messages of the previous load would stay above the new ones.
    messages->Clear();
    for (const std::string& line : m_document.messages) {
        messages->Append(Utf8(line));
        ReportTestLine("cuelens:message", line);
    }
    // A file that broke off is still shown as far as it was read. The box is modal, so the lists
    // are refilled only after it has been answered.
    if (result == LOAD_PROCESS_FAILED)
        ShowErrorBox(this, CUELENS_PROCESS_ERROR);
    RefreshView();
}

// Rebuilds the view after a load or a change of kind. The object list selects its first row, the
// part list is filled for that row, and the levels for the first part if there is one, else for
// the object itself (-1).
void CCuelensDlg::RefreshView()
{
    char ident[160];
    // Text beyond 159 bytes is cut off, and the buffer is terminated either way.
    std::snprintf(ident, sizeof ident, "Ident :  %s\nManufacturer :  %s\nConsole :  %s", m_document.ident,
                  m_document.manufacturer, m_document.console);
    Control(IDC_CUELENS_IDENT)->SetLabel(FileText(ident));
    PartList()->Hide();
    Control(IDC_CUELENS_PARTS_LABEL)->Hide();
    FillObjectList();
    FillPartList();
    FillLevelList(PartList()->IsShown() ? SelectedRow(PartList()) : -1);
    // After each refresh the focus is back on the object list, where the keyboard moves through
    // the objects.
    ObjectList()->SetFocus();
    ReportRows();
}

void CCuelensDlg::FillObjectList()
{
    // Inserting and selecting rows raises item-changed events; OnCommand ignores them while this
    // flag is set. Otherwise parts and levels would be refilled from a half-filled list.
    m_filling = true;
    wxListCtrl* list = ObjectList();
    list->DeleteAllItems();
    const ObjectKind kind = Kind();
    const int count = ObjectCount(m_document, kind);
    for (int i = 0; i < count; ++i) {
        const std::vector<std::string> row = ObjectRow(m_document, kind, i);
        const long item = list->InsertItem(i, FileText(row[0].c_str()));
        for (int c = 1; c < kColumns; ++c)
            list->SetItem(item, c, FileText(row[c].c_str()));
    }
    // An empty list gets no selection, so SelectedRow then gives -1 and the part list stays
    // hidden.
    if (count > 0)
        list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_filling = false;
}

void CCuelensDlg::FillPartList()
{
    m_filling = true;
    wxListCtrl* list = PartList();
    list->DeleteAllItems();
    const ObjectKind kind = Kind();
    const int object = SelectedRow(ObjectList());
    // Without a selected object there is nothing to ask the document for: zero parts, and the list
    // and its label are hidden below.
    const int parts = object < 0 ? 0 : PartCount(m_document, kind, object);
    for (int p = 0; p < parts; ++p) {
        const std::vector<std::string> row = PartRow(m_document, kind, object, p);
        const long item = list->InsertItem(p, Utf8(row[0]));
        for (int c = 1; c < kPartColumns; ++c)
            list->SetItem(item, c, Utf8(row[c]));
    }
    // Selected but not focused: the first part is marked while the keyboard stays with the object
    // list.
    if (parts > 0)
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->Show(parts > 0);
    Control(IDC_CUELENS_PARTS_LABEL)->Show(parts > 0);
    ReportTestLine("cuelens:parts", std::to_string(parts));
    m_filling = false;
}

// Shows the levels of one part, or with -1 those of the object itself.
void CCuelensDlg::FillLevelList(int part)
{
    wxListCtrl* list = LevelList();
    list->DeleteAllItems();
    const ObjectKind kind = Kind();
    // The patch is one table without a selectable object, so 0 stands in for the row.
    const int object = kind == KIND_PATCH ? 0 : SelectedRow(ObjectList());
    const std::vector<std::string> items = LevelItems(m_document, kind, object, part, Percent());
    // Shows at most 512 items for cues, groups and submasters; the patch is listed in full.
    for (std::size_t i = 0; i < items.size() && (i < kLevelItems || kind == KIND_PATCH); ++i)
        list->InsertItem(static_cast<long>(i), Utf8(items[i]));
    std::string shown;
    // The log gets the first eight items, joined by bars: channels 1 at 100 and 2 at 50 give
    // 1\n100|2\n50.
    for (std::size_t i = 0; i < items.size() && i < 8; ++i)
        shown += (i ? "|" : "") + items[i];
    ReportTestLine("cuelens:levels", shown);
}

void CCuelensDlg::ReportRows()
{
    if (!TestMode())
        return;
    wxListCtrl* list = ObjectList();
    ReportTestLine("cuelens:rows", std::to_string(list->GetItemCount()));
    // The line above gives the full count; the rows themselves are logged up to the sixteenth.
    for (long r = 0; r < list->GetItemCount() && r < 16; ++r) {
        std::string row;
        for (int c = 0; c < kColumns; ++c)
            row += (c ? "|" : "") + ObjectCell(r, c);
        ReportTestLine("cuelens:row", row);
    }
}

// A click shows the object's own levels, though FillPartList has just marked the first part; the
// part's levels come when a part is clicked or the level display changes.
void CCuelensDlg::OnObjectClicked()
{
    FillPartList();
    FillLevelList(-1);
}

// Refills the levels in the new unit: for the marked part while the part list is shown, else for
// the object. If the shown part list has no selection, or no object is selected, the levels are
// emptied.
void CCuelensDlg::OnLevelDisplayChanged()
{
    if (PartList()->IsShown()) {
        const int part = SelectedRow(PartList());
        if (SelectedRow(ObjectList()) >= 0 && part >= 0)
            FillLevelList(part);
        else
            LevelList()->DeleteAllItems();
    } else {
        FillLevelList(-1);
    }
    SetLabels();
    (PartList()->IsShown() ? PartList() : ObjectList())->SetFocus();
}

// Each combo reports its new position even before a file is loaded; the view is touched only once
// there is a document to show.
void CCuelensDlg::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_CUELENS_MENU:
        if (code == ui::BN_CLICKED)
            OnMenuButton();
        return;
    case IDC_CUELENS_DIALECT:
        if (code == ui::CBN_SELCHANGE)
            ReportTestLine("cuelens:dialect", std::to_string(Control<wxComboBox>(id)->GetSelection()));
        if (code == ui::CBN_SELCHANGE && m_document.loaded)
            LoadCueFile();
        return;
    case IDC_CUELENS_KIND:
        if (code == ui::CBN_SELCHANGE)
            ReportTestLine("cuelens:kind", std::to_string(Control<wxComboBox>(id)->GetSelection()));
        if (code == ui::CBN_SELCHANGE && m_document.loaded) {
            // Headings first, then the rows that belong under them.
            SetLabels();
            RefreshView();
        }
        return;
    case IDC_CUELENS_LEVEL:
        if (code == ui::CBN_SELCHANGE)
            ReportTestLine("cuelens:level", std::to_string(Control<wxComboBox>(id)->GetSelection()));
        if (code == ui::CBN_SELCHANGE && m_document.loaded)
            OnLevelDisplayChanged();
        return;
    case IDC_CUELENS_OBJECTS:
        if (code == ui::LVN_ITEMCHANGED && !m_filling)
            OnObjectClicked();
        return;
    case IDC_CUELENS_PARTS:
        // When a part loses its selection, SelectedRow gives -1 and the object's own levels
        // return.
        if (code == ui::LVN_ITEMCHANGED && !m_filling)
            FillLevelList(SelectedRow(PartList()));
        return;
    default:
        ui::TemplateDialog::OnCommand(id, code);
    }
}

void CCuelensDlg::OnMenuButton()
{
    wxMenu menu;
    menu.Append(ID_CUELENS_OPEN_FILE, "Open File ...");
    menu.Append(ID_CUELENS_FILE_INFO, "File Info ...");
    menu.Enable(ID_CUELENS_FILE_INFO, m_document.loaded);
    menu.AppendSeparator();
    menu.Append(ID_CUELENS_QUIT, "Quit");
    // Written before the popup opens, because the popup keeps control until it closes.
    ReportTestLine("cuelens:menu", m_document.loaded ? "info-enabled" : "info-greyed");
    wxWindow* button = Control(IDC_CUELENS_MENU);
    // The button's lower left corner, in the dialog's coordinates.
    const wxPoint below = button->GetPosition() + wxPoint(0, button->GetSize().y);
    RunMenuCommand(ui::PopupMenuCommand(this, menu, below));
}

void CCuelensDlg::RunMenuCommand(int id)
{
    switch (id) {
    case ID_CUELENS_OPEN_FILE:
        OnOpenFile();
        break;
    case ID_CUELENS_FILE_INFO:
        // Checked again although the popup greys the entry: this method is public and can be
        // called without the popup.
        if (m_document.loaded)
            OnFileInfo();
        break;
    case ID_CUELENS_QUIT:
        EndDialog(ui::IDOK);
        break;
    default:
        break;
    }
}

void CCuelensDlg::OnOpenFile()
{
    // The file dialog opens where the current file lies: "/shows/a.asc" gives the folder "/shows"
    // and the name "a.asc", a path without a slash gives no folder.
    const std::string start = m_document.path.substr(0, 260);
    const std::size_t slash = start.rfind('/');
    wxFileDialog dialog(this, "Open ASCII Light Cue File ...", slash == std::string::npos ? "" : start.substr(0, slash),
                        FileName(start), "AsciiLightCue Files (*.ASC)|*.ASC;*.asc|All Files (*.*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // On cancel the document keeps its path and its contents.
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_document.path = dialog.GetPath().ToStdString(wxConvUTF8);
    LoadCueFile();
}

void CCuelensDlg::OnFileInfo()
{
    CInfoDialog info(m_document);
    if (info.Create(this))
        info.RunModal();
}

std::string FormatFileTime(int64_t seconds)
{
    // Shown in local time; %e pads a one-digit day with a blank.
    const wxDateTime when(static_cast<time_t>(seconds));
    const wxString text = when.Format("%A %e %B %Y") + "  @  " + when.Format("%H:%M");
    return text.ToStdString(wxConvUTF8);
}

bool CInfoDialog::Create(wxWindow* parent)
{
    return CreateFromTemplate(parent, Resources(), IDD_CUELENS_INFO);
}

// Fills the labels once from the loaded document, and from the file system as the file is now; if
// the file can no longer be found, its size and times stay blank while the counts are still shown.
bool CInfoDialog::OnInitDialog()
{
    const CuelensDocument& d = m_document;
    struct statx st {};
    // statx is used because plain stat does not give a creation time on Linux.
    const bool known = statx(AT_FDCWD, d.path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) == 0;
    // File systems that keep no creation time leave the bit out of the mask; the time of the last
    // status change is shown in its place.
    const int64_t born = known && (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec;
    auto set = [this](int id, const std::string& text) {
        Control(id)->SetLabel(Utf8(text));
        // Gives lines such as "cuelens:info:1014=1'234'567  Bytes", with the control's id before
        // the equals sign.
        ReportTestLine("cuelens:info", std::to_string(id) + "=" + text);
    };
    set(IDC_INFO_FILE, FileName(d.path));
    set(IDC_INFO_SIZE, known ? GroupDigits(static_cast<long long>(st.stx_size)) + "  Bytes" : "");
    set(IDC_INFO_CREATED, known ? FormatFileTime(born) : "");
    set(IDC_INFO_MODIFIED, known ? FormatFileTime(st.stx_mtime.tv_sec) : "");
    set(IDC_INFO_MACHINE,
        FileText(d.manufacturer).ToStdString(wxConvUTF8) + "    " + FileText(d.console).ToStdString(wxConvUTF8));
    set(IDC_INFO_LINES, GroupDigits(d.lineCount));
    set(IDC_INFO_CHANNELS, GroupDigits(d.usedChannels));
    set(IDC_INFO_DIMMERS, GroupDigits(d.patchCount));
    set(IDC_INFO_CUES, GroupDigits(d.cueCount));
    set(IDC_INFO_GROUPS, GroupDigits(d.groupCount));
    set(IDC_INFO_SUBMASTERS, GroupDigits(d.submasterCount));
    auto* messages = Control<wxListBox>(IDC_INFO_MESSAGES);
    for (const std::string& line : d.messages)
        messages->Append(Utf8(line));
    if (!d.messages.empty())
        messages->SetSelection(0);
    return true;
}

}  // namespace cuelens
