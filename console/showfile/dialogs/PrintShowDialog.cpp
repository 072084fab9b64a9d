/*
 * Prints one part of a show to a PDF file in a folder the user picks, and stays open for the next.
 * Choosing a part refills the list with its entries, all selected. OnOK leads to OnPrint, which
 * asks for the folder, keeps it in the setup record, gathers the selected indexes, calls
 * PrintShowListing and reports the result in a box. The writer context and the selection buffer
 * serve one print after another: OnInitDialog readies both, and ReleaseAll, called by OnCancel and
 * by the destructor, gives them up once.
 */
#include "console/showfile/dialogs/PrintShowDialog.h"

#include <wx/ctrlsub.h>
#include <wx/listbox.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

#include "console/desktop/DesktopFrame.h"
#include "console/prompts/PanelkitLink.h"
#include "console/screen/ControlCodes.h"
#include "console/showfile/ShowPaths.h"
#include "platform/TextCodec.h"
#include "platform/UserFolders.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowHandle.h"
#include "ui/WindowMessages.h"

using namespace facepack;

const int CPrintShowDialog::TEMPLATE_ENTRY = IDD_PRINT_PDF_ENTRY;

namespace {

constexpr int FOLDER_BOX_CHOSEN = 1;

// The list lets several entries be chosen, each click adding or taking away one.
wxWindow* MakeMultipleSelectionList(const ui::ControlPlace& place)
{
    return new wxListBox(place.host, place.tmpl.id, place.pos, place.size, 0, nullptr,
                         wxLB_MULTIPLE | wxLB_NEEDED_SB | wxBORDER_SIMPLE);
}

// The field holds Windows-1252 text; strnlen keeps the read inside it even if no zero ends it.
std::string FolderField(const char* field)
{
    return platform::Cp1252ToUtf8(std::string(field, strnlen(field, PROGRAM_SETUP_PATH_SIZE)));
}

// With the error_code overload a failed look-up gives false instead of throwing.
bool IsFolder(const std::string& path)
{
    std::error_code failed;
    return !path.empty() && std::filesystem::is_directory(path, failed);
}

}  // namespace

bool PanelkitPdfWriter(PdfWriterCalls& calls)
{
    return FindPdfWriterCalls([](const char* name) { return PanelkitExport(name); }, calls);
}

// Works in two calls: the first shows the box and gives only a result code, the second fetches the
// path. chosen is written on success alone, so after false it holds what the caller put there.
bool RunPanelkitFolderBox(wxWindow* owner, const char* title, const std::string& start, std::string& chosen)
{
    using FolderBoxFn = int (*)(uint32_t, const char*, const char*);
    using FolderTextFn = const char* (*)();
    auto box = reinterpret_cast<FolderBoxFn>(PanelkitExport("QZSYS_BrowseFoldersBox"));
    auto path = reinterpret_cast<FolderTextFn>(PanelkitExport("QZSYS_GetBWFolderPath"));
    // Both calls are needed before the box opens; otherwise the user could pick a folder that
    // cannot be read back.
    if (!box || !path)
        return false;
    const std::string title1252 = platform::Utf8ToCp1252(title);
    const std::string start1252 = platform::Utf8ToCp1252(start);
    if (box(ui::HandleOf(owner), title1252.c_str(), start1252.c_str()) != FOLDER_BOX_CHOSEN)
        return false;
    const char* folder = path();
    if (!folder || !*folder)
        return false;
    chosen = platform::Cp1252ToUtf8(folder);
    return true;
}

CPrintShowDialog::CPrintShowDialog(const StartupScreen& screen, const PrintShowSite& site)
    : CShowDialog(screen, TEMPLATE_ENTRY, true), m_site(site)
{
    // A null clock in the site falls back to the local time, so the context has one in either
    // case.
    m_context.now = site.now ? site.now : LocalSystemTimeNow;
}

// Covers a dialog destroyed without OnCancel; after OnCancel this does nothing.
CPrintShowDialog::~CPrintShowDialog()
{
    ReleaseAll();
}

void CPrintShowDialog::SetControlClasses()
{
    SetControlClass(IDC_PRINT_PDF_LIST, MakeMultipleSelectionList);
}

bool CPrintShowDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}

bool CPrintShowDialog::OnInitDialog()
{
    if (!m_site.show || !m_site.folders || !m_site.setup || !CShowDialog::OnInitDialog())
        return false;
    // Whatever an earlier listing left in the writer goes first.
    PanelkitPdfWriter(m_context.writer);
    ResetPdfWriter(m_context);
    // From here on there is something to release again, also when the dialog is opened anew after
    // a ReleaseAll.
    m_released = false;
    // nothrow turns a lack of memory into a null pointer, which makes the dialog's start fail
    // below.
    m_selection.reset(new (std::nothrow) int32_t[PRINT_SELECTION_CAPACITY]);
    if (!m_selection)
        return false;
    m_part = -1;
    auto* parts = dynamic_cast<wxItemContainer*>(Control(IDC_PRINT_PDF_PART));
    if (!parts)
        return false;
    parts->Clear();
    // Added in order of part number, so the combo's index is the part number wherever it is read.
    for (int part = 0; part < SHOW_LISTING_PARTS; ++part)
        parts->Append(wxString::FromUTF8(ListingPartInfo(part)->entry));
    parts->SetSelection(0);
    // wxWidgets sends no selection event for SetSelection, so the list has to be filled by a
    // direct call.
    FillList(0);
    return true;
}

// A missing combo, no selection and an index beyond the last part all give -1, which FillList
// shows as an empty list and OnPrint takes as nothing to print.
int CPrintShowDialog::ComboSelection() const
{
    auto* parts = dynamic_cast<wxItemContainer*>(Control(IDC_PRINT_PDF_PART));
    const int selection = parts ? parts->GetSelection() : wxNOT_FOUND;
    return selection >= 0 && selection < SHOW_LISTING_PARTS ? selection : -1;
}

void CPrintShowDialog::FillList(int part)
{
    auto* list = Control<wxListBox>(IDC_PRINT_PDF_LIST);
    if (!list)
        return;
    list->Freeze();
    list->Clear();
    if (m_site.show && part >= 0) {
        std::vector<std::string> entries = ListingEntries(*m_site.show, part);
        // Cut to the room of the selection buffer: of 10001 entries the last is not listed, and
        // the indexes 0 to 9999 all fit.
        if (entries.size() > PRINT_SELECTION_CAPACITY)
            entries.resize(PRINT_SELECTION_CAPACITY);
        wxArrayString texts;
        texts.reserve(entries.size());
        for (const std::string& entry : entries)
            texts.Add(wxString::FromUTF8(platform::Cp1252ToUtf8(entry)));
        if (!texts.empty())
            list->Append(texts);
        // In a multiple selection list each call adds to the selection, so everything is printed
        // unless the user takes entries away.
        for (unsigned i = 0; i < list->GetCount(); ++i)
            list->SetSelection(static_cast<int>(i));
    }
    list->Thaw();
}

void CPrintShowDialog::OnPartChanged()
{
    FillList(ComboSelection());
}

void CPrintShowDialog::OnCommand(int id, int code)
{
    if (id == IDC_PRINT_PDF_PART && code == ui::CBN_SELCHANGE) {
        OnPartChanged();
        return;
    }
    CShowDialog::OnCommand(id, code);
}

void CPrintShowDialog::OnOK()
{
    // The dialog stays open for the next listing.
    OnPrint();
}

// The desktop frame; the dialog itself where there is none (a dialog run on its own).
wxWindow* CPrintShowDialog::FolderBoxOwner()
{
    return DesktopFrame != nullptr ? static_cast<wxWindow*>(DesktopFrame) : this;
}

void CPrintShowDialog::OnPrint()
{
    // Cleared in full because the copy below adds no zero of its own, and so that TargetPath is
    // empty after an attempt that got no target.
    std::memset(m_targetPath, 0, sizeof m_targetPath);
    const int part = ComboSelection();
    if (part < 0 || !m_site.show || !m_site.folders || !m_site.setup || !m_selection)
        return;
    m_part = part;

    // Points into the setup record itself: the copy below changes the settings in memory, and
    // saving them is left to others.
    char* pdfFolder = m_site.setup->folders[SETUP_FOLDER_PDF];
    std::string start = FolderField(pdfFolder);
    if (!IsFolder(start)) {
        start = m_site.documentsFolder ? m_site.documentsFolder() : platform::UserDocumentsFolder();
        if (!IsFolder(start))
            return;
    }
    std::string chosen;
    const bool answered = m_site.chooseFolder
                              ? m_site.chooseFolder(start, chosen)
                              : RunPanelkitFolderBox(FolderBoxOwner(), PRINT_FOLDER_BOX_TITLE, start, chosen);
    if (!answered || chosen.empty())
        return;
    const std::string folder1252 = platform::Utf8ToCp1252(chosen);
    const std::string showName(FieldView(m_site.folders->showName, SETUP_PATH_SIZE));
    const ShowListingPartInfo* info = ListingPartInfo(part);
    const std::string target = folder1252 + "/" + showName + info->suffix;

    int printed = 0;
    // The folder is kept before the print and whatever its outcome. It must be shorter than the
    // field so that a zero remains at the end; a longer one leaves the old folder in place.
    if (folder1252.size() < PROGRAM_SETUP_PATH_SIZE) {
        std::memset(pdfFolder, 0, PROGRAM_SETUP_PATH_SIZE);
        std::memcpy(pdfFolder, folder1252.data(), folder1252.size());
    }
    // A path that does not fit with its zero skips the print, leaves printed at 0 and so ends in
    // the error box.
    if (target.size() < sizeof m_targetPath) {
        std::memcpy(m_targetPath, target.data(), target.size());
        // The selected entries, ascending, for the parts that list them.
        int count = 0;
        if (auto* list = Control<wxListBox>(IDC_PRINT_PDF_LIST)) {
            wxArrayInt selections;
            list->GetSelections(selections);
            std::sort(selections.begin(), selections.end());
            for (int index : selections)
                if (count < PRINT_SELECTION_CAPACITY)
                    m_selection[count++] = index;
        }
        // A failed look-up leaves a call missing: the listing then fails as any writer step would.
        PanelkitPdfWriter(m_context.writer);
        // The request only points to the name, the path and the buffer, so all three must stay
        // unchanged until PrintShowListing returns.
        const ShowListingRequest request{showName.c_str(), m_targetPath,
                                         std::span<const int32_t>(m_selection.get(), static_cast<std::size_t>(count))};
        printed = PrintShowListing(m_context, *m_site.show, part, request);
    }
    const ShowDialogBoxes& boxes = TheShowDialogBoxes();
    const std::string text = platform::Utf8ToCp1252(printed == 1 ? PRINT_DONE_TEXT : PRINT_FAILED_TEXT);
    if (auto box = printed == 1 ? boxes.infoBox : boxes.errorBox)
        box(text.c_str());
}

// Once the buffer is released, OnPrint returns at its first test, so nothing can be printed
// between here and the end of the dialog.
void CPrintShowDialog::OnCancel()
{
    ReleaseAll();
    CShowDialog::OnCancel();
}

void CPrintShowDialog::ReleaseAll()
{
    if (m_released)
        return;
    m_released = true;
    m_selection.reset();
    ResetPdfWriter(m_context);
}
