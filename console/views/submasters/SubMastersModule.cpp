/*
 * Puts the submaster page header on the main dialog and turns its commands, the three page buttons
 * and the page menu into operations on the open show's pages. Each handler gets the show from
 * OpenPages and hands it to a free page function together with this object, which serves as that
 * function's target: strip slots go through the calls in m_strips, the caption and mark through
 * the console context. The current page number lives in the show's setup. Paste, erase and delete
 * also hold the transport's guard while they run.
 */
#include "console/views/submasters/SubMastersModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/SubPageDialog.h"
#include "console/screen/SubPageHeader.h"
#include "platform/TextCodec.h"
#include "ui/ListControls.h"
#include "ui/TemplateDialog.h"

#include <wx/menu.h>

#include <array>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keep this list in step with the switch in OnConsoleCommand: a code added here without a case
// there ends in its default and does nothing.
constexpr std::array<uint64_t, 7> kSubCodes = {
    CONSOLE_CMD_STORE_SUBPAGE,  CONSOLE_CMD_SUBPAGE_MENU, CONSOLE_CMD_SUBPAGE_MARK_CLEAR, CONSOLE_CMD_EFFECT_CHANGED,
    CONSOLE_CMD_EFFECT_DELETED, CONSOLE_CMD_VSEQ_CHANGED, CONSOLE_CMD_VSEQ_DELETED};
constexpr int kPagePrevious = 1011;
constexpr int kPageReload = 1013;
constexpr int kPageNext = 1014;
// The same holds for these ids and the switch in OnButton.
constexpr std::array<int, 3> kButtons = {kPagePrevious, kPageReload, kPageNext};

// The tick reads the cues' submaster actions and the strips' layers: page changes that reach them
// run between two ticks (nothing to wait for without a transport).
void EnterBetweenTicks(ConsoleContext& context, std::optional<TransportAccess>& access)
{
    // The guard is built inside the caller's optional, so it is held until that variable goes out
    // of scope and not merely until this function returns.
    if (context.transport != nullptr)
        access.emplace(context.transport->Guard());
}

bool TestMode()
{
    const char* mode = std::getenv("BREVANTOR_TEST_MODE");
    // Only the exact text "1" turns test mode on; an unset variable or a value such as "true"
    // leaves it off.
    return mode != nullptr && std::strcmp(mode, "1") == 0;
}

}  // namespace

// Replaces any earlier header: the old window is destroyed before the new one is created. The new
// one is registered with SetWindow only after its creation succeeded, so a failure leaves the
// module without a header and returns null.
wxWindow* SubMastersModule::Make(const ViewPlace& place)
{
    DestroyWindow();
    ui::TemplatePage* mainDialog = Context().TheMainDialog;
    auto* header = new CQZNXSubPageHeader();
    if (!header->CreateOverPlaceholder(place.parent, static_cast<unsigned>(place.id), Context().SubPageChanged,
                                       Context().SubPageCaption,
                                       mainDialog != nullptr ? ui::HandleOf(mainDialog) : ui::kNoWindow)) {
        // A wxWindow is ended with Destroy rather than delete, here as well, where creation did
        // not succeed.
        header->Destroy();
        return nullptr;
    }
    SetWindow(header);
    return header;
}

// Null when there is no window or it is of another type, so callers test the result before using
// it.
CQZNXSubPageHeader* SubMastersModule::Header() const
{
    return dynamic_cast<CQZNXSubPageHeader*>(Window());
}

std::span<const uint64_t> SubMastersModule::SubCodes() const
{
    return kSubCodes;
}

std::span<const int> SubMastersModule::ButtonIds() const
{
    return kButtons;
}

void SubMastersModule::OnConsoleCommand(uint64_t subCode, int64_t lParam)
{
    switch (subCode) {
    case CONSOLE_CMD_STORE_SUBPAGE:
        StoreCurrentSubMasterPage();
        break;
    case CONSOLE_CMD_SUBPAGE_MENU:
        OnSubPageMenu();
        break;
    // The page itself is not written here; only the mark changes, and SetPageState redraws and
    // reports it.
    case CONSOLE_CMD_SUBPAGE_MARK_CLEAR:
        SetPageState(SUBPAGE_STORED);
        break;
    case CONSOLE_CMD_EFFECT_CHANGED:
    case CONSOLE_CMD_EFFECT_DELETED:
    case CONSOLE_CMD_VSEQ_CHANGED:
    case CONSOLE_CMD_VSEQ_DELETED:
        OnStripContentCommand(subCode, lParam);
        break;
    default:
        break;
    }
}

void SubMastersModule::OnButton(int id)
{
    switch (id) {
    case kPagePrevious:
        OnPagePrevious();
        break;
    case kPageReload:
        OnPageReload();
        break;
    case kPageNext:
        OnPageNext();
        break;
    default:
        break;
    }
}

// The copy buffer stays: a page copied in one show may be pasted into the next.
void SubMastersModule::OnShowClosed()
{
    ReportPage();
}

void SubMastersModule::OnShowSetUp()
{
    // Nothing is loaded until all three required strip calls are there, even when the show already
    // has pages.
    if (ShowObject* show = OpenPages(); show != nullptr && HasStrips())
        LoadSubMasterPageInto(*show, show->setup.currentSubMasterPage, *this);
}

uint8_t SubMastersModule::PageState() const
{
    return static_cast<uint8_t>(Context().SubPageChanged.load());
}

std::string SubMastersModule::PageCaption() const
{
    return platform::FieldText(Context().SubPageCaption, sizeof Context().SubPageCaption);
}

// The one test for "there are pages to work on": a closed show and a show without a page table
// both give null, so the handlers need no second check.
ShowObject* SubMastersModule::OpenPages() const
{
    ShowObject* show = Context().Show();
    return show != nullptr && show->subMasterPages != nullptr ? show : nullptr;
}

// ---- The strips and the header -----------------------------------------------------------------

void SubMastersModule::LoadSlot(int strip, const SubMasterSlot& slot)
{
    // An unset call is skipped, here and in the two methods below, so a page function can use this
    // target while the strips are absent.
    if (m_strips.loadSlot)
        m_strips.loadSlot(strip, slot);
}

void SubMastersModule::SaveSlot(int strip, SubMasterSlot& slot)
{
    if (m_strips.saveSlot)
        m_strips.saveSlot(strip, slot);
}

void SubMastersModule::ClearAllStrips()
{
    if (m_strips.clearAllStrips)
        m_strips.clearAllStrips();
}

// The caption is filled before SetPageState, since that call redraws the header and reports the
// caption.
void SubMastersModule::ShowPage(std::string_view name, uint8_t state)
{
    char(&caption)[20] = Context().SubPageCaption;
    std::memset(caption, 0, sizeof caption);
    // The buffer holds 20 bytes and the last stays zero, so a name of 25 characters is cut to its
    // first 19.
    std::memcpy(caption, name.data(), std::min(name.size(), sizeof caption - 1));
    SetPageState(state);
}

void SubMastersModule::SetPageState(uint8_t state)
{
    // The new state is stored first because the report below reads it back from the context.
    Context().SubPageChanged.store(state);
    RedrawHeader();
    ReportPage();
}

void SubMastersModule::FlashStored()
{
    if (CQZNXSubPageHeader* header = Header())
        header->FlashStored();
}

void SubMastersModule::RedrawHeader()
{
    if (wxWindow* header = Window())
        header->Refresh(false);
}

void SubMastersModule::RefreshEditor()
{
    if (m_calls.refreshEditor)
        m_calls.refreshEditor();
}

// Prints the page's number, state and caption to stderr for the tests. It may be called freely
// after anything that could change them, because a line equal to the last one printed is dropped.
void SubMastersModule::ReportPage()
{
    if (!TestMode())
        return;
    const ShowObject* show = Context().Show();
    // -1 stands for no open show.
    const int current = show != nullptr ? show->setup.currentSubMasterPage : -1;
    char line[64];
    std::snprintf(line, sizeof line, "subpage:%d:%d:%s", current, static_cast<int>(PageState()),
                  platform::Cp1252ToUtf8(PageCaption()).c_str());
    if (m_reported == line)
        return;
    m_reported = line;
    std::fprintf(stderr, "%s\n", line);
}

// ---- Loads and the three buttons ---------------------------------------------------------------

void SubMastersModule::LoadSubMasterPage(int index)
{
    // Unlike the three button handlers below, this leaves the editor alone.
    if (ShowObject* show = OpenPages())
        LoadSubMasterPageInto(*show, index, *this);
}

void SubMastersModule::OnPagePrevious()
{
    ShowObject* show = OpenPages();
    if (show == nullptr)
        return;
    // The target is worked out from the current page and the page count, and the editor is
    // refreshed only when that page was really loaded.
    const int target = PreviousSubMasterPage(show->setup.currentSubMasterPage, show->subMasterPageCount);
    if (LoadSubMasterPageInto(*show, target, *this))
        RefreshEditor();
}

void SubMastersModule::OnPageReload()
{
    ShowObject* show = OpenPages();
    // The same load as the other two buttons, but with the current page's own number.
    if (show != nullptr && LoadSubMasterPageInto(*show, show->setup.currentSubMasterPage, *this))
        RefreshEditor();
}

void SubMastersModule::OnPageNext()
{
    ShowObject* show = OpenPages();
    if (show == nullptr)
        return;
    const int target = NextSubMasterPage(show->setup.currentSubMasterPage, show->subMasterPageCount);
    if (LoadSubMasterPageInto(*show, target, *this))
        RefreshEditor();
}

// ---- Stores ------------------------------------------------------------------------------------

void SubMastersModule::StoreCurrentSubMasterPage()
{
    // Missing strip calls, missing pages and a refused store all end in the same error box. The
    // final true asks for the stored flash, which StoreForSave leaves out.
    ShowObject* show = OpenPages();
    if (!m_strips.Present() || show == nullptr || !StoreStripsToCurrentPage(*show, *this, true))
        Context().ErrorBox(SUBPAGE_HEADER_STORE_ERROR);
}

bool SubMastersModule::StoreForSave()
{
    ShowObject* show = OpenPages();
    // The outcome goes back to the caller and no error box opens. The tests run left to right, so
    // the show is used only once it is known to exist.
    return m_strips.Present() && show != nullptr && StoreStripsToCurrentPage(*show, *this, false);
}

void SubMastersModule::AddSubMasterPageFromStrips()
{
    ShowObject* show = OpenPages();
    // The leading :: reaches the free function; inside the class the plain name would find this
    // member first and hide it.
    if (m_strips.Present() && show != nullptr)
        ::AddSubMasterPageFromStrips(*show, *this);
}

void SubMastersModule::SaveStripsToPage()
{
    ShowObject* show = OpenPages();
    if (m_strips.Present() && show != nullptr)
        SaveStripsToCurrentPage(*show, *this);
}

// ---- The page menu -----------------------------------------------------------------------------

bool SubMastersModule::RunPageDialog(int mode, std::string& name, int& index)
{
    // The runner is asked before the show, the pack and the owner are tested, so it needs neither
    // a window nor a template.
    if (pageDialogRunner)
        return pageDialogRunner(mode, name, index);
    ShowObject* show = OpenPages();
    wxWindow* owner = Window() != nullptr ? Window()->GetParent() : nullptr;
    if (show == nullptr || m_pack == nullptr || owner == nullptr)
        return false;
    CSubPageDialog dialog(*show, mode);
    if (!dialog.CreateFromTemplate(owner, *m_pack, CSubPageDialog::TEMPLATE_ID))
        return false;
    if (dialog.RunModal() != ui::IDOK)
        return false;
    name = dialog.Name;
    // For a load the page is taken from the show's setup once the dialog has closed; the other
    // modes take the dialog's own choice.
    index = mode == SUBPAGEDLG_LOAD ? show->setup.currentSubMasterPage : dialog.ChosenIndex;
    return true;
}

void SubMastersModule::OnSubPageMenu()
{
    int command = 0;
    if (pageMenuRunner) {
        command = pageMenuRunner(m_copy.copied != 0);
    } else if (wxWindow* header = Window()) {
        wxMenu menu;
        menu.Append(SUBPAGE_MENU_ADD, "Add New ...");
        menu.Append(SUBPAGE_MENU_RENAME, "Rename ...");
        menu.Append(SUBPAGE_MENU_LOAD, "Load ...");
        menu.AppendSeparator();
        menu.Append(SUBPAGE_MENU_COPY, "Copy");
        menu.Append(SUBPAGE_MENU_PASTE, "Paste");
        // Paste stays grey until a page has been copied.
        menu.Enable(SUBPAGE_MENU_PASTE, m_copy.copied != 0);
        menu.AppendSeparator();
        menu.Append(SUBPAGE_MENU_ERASE, "Erase");
        menu.AppendSeparator();
        menu.Append(SUBPAGE_MENU_DELETE, "Delete ...");
        command = ui::PopupMenuCommand(header, menu, wxPoint(0, 0));
    }
    RunSubPageMenuCommand(command);
    // Runs after every menu, whether or not the command changed anything.
    RefreshEditor();
}

void SubMastersModule::RunSubPageMenuCommand(int command)
{
    ShowObject* show = OpenPages();
    if (show == nullptr)
        return;
    std::string name;
    int index = -1;
    switch (command) {
    case SUBPAGE_MENU_ADD:
        OnAddNewSubPage();
        return;
    case SUBPAGE_MENU_DELETE:
        OnDeleteSubPage();
        return;
    case SUBPAGE_MENU_RENAME:
        // The rename is tried only after the dialog was accepted, so a cancel brings up no error
        // box.
        if (RunPageDialog(SUBPAGEDLG_RENAME, name, index) && !RenameCurrentSubMasterPage(*show, name, *this))
            Context().ErrorBox(SUBPAGE_RENAME_ERROR);
        return;
    case SUBPAGE_MENU_LOAD:
        if (RunPageDialog(SUBPAGEDLG_LOAD, name, index)) {
            // After the real dialog index already equals the current page, so the assignment
            // changes nothing; with pageDialogRunner it brings in the chosen page. An index left
            // at -1 keeps the current page, which is then loaded again.
            if (index >= 1)
                show->setup.currentSubMasterPage = index;
            if (!LoadSubMasterPageInto(*show, show->setup.currentSubMasterPage, *this))
                Context().ErrorBox(SUBPAGE_LOAD_ERROR);
        }
        return;
    case SUBPAGE_MENU_COPY:
        CopyCurrentSubMasterPage(*show, m_copy);
        return;
    case SUBPAGE_MENU_PASTE: {
        // The guard lasts until the case returns. The braces are required, since a later case
        // label may not jump over the initialisation of access.
        std::optional<TransportAccess> access;
        EnterBetweenTicks(Context(), access);
        PasteIntoCurrentSubMasterPage(*show, m_copy, *this);
        return;
    }
    case SUBPAGE_MENU_ERASE: {
        // Taken before the erase starts, so the tick does not meet a page that is half cleared.
        std::optional<TransportAccess> access;
        EnterBetweenTicks(Context(), access);
        EraseCurrentSubMasterPage(*show, *this);
        return;
    }
    default:
        return;
    }
}

void SubMastersModule::OnAddNewSubPage()
{
    ShowObject* show = OpenPages();
    std::string name;
    int index = -1;
    if (show == nullptr || !RunPageDialog(SUBPAGEDLG_ADD, name, index))
        return;
    // Tested only after the name was given: without strips there is nothing to fill the new page
    // from, and the error box says that it was not created.
    if (!m_strips.Present() || !AddNewSubMasterPage(*show, name, *this))
        Context().ErrorBox(SUBPAGE_CREATE_ERROR);
}

void SubMastersModule::OnDeleteSubPage()
{
    ShowObject* show = OpenPages();
    std::string name;
    int index = -1;
    if (show == nullptr || !RunPageDialog(SUBPAGEDLG_DELETE, name, index))
        return;
    // Declared outside the block so that the result outlives the guard. The guard is released at
    // the closing brace, before the error box can open, so the transport is not held up while the
    // user reads it.
    bool deleted = false;
    {
        // The cues' submaster actions the delete renumbers are read by the tick.
        std::optional<TransportAccess> access;
        EnterBetweenTicks(Context(), access);
        deleted = DeleteSubMasterPage(*show, index, *this);
    }
    if (!deleted)
        Context().ErrorBox(SUBPAGE_DELETE_ERROR);
    // Called on failure as well; an unchanged page prints nothing.
    ReportPage();
}
