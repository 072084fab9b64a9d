/*
 * Lists the show's groups and moves channel selections to and from them. Each row carries the
 * address of a group record in the show; ItemGroup and ItemIndex turn a row back into that record
 * and its index, and the show's currentGroup follows the chosen row. Clicks, Add, Modify and
 * Delete end in Select, which clears the channel selection and then applies the selected row's
 * group through the link's calls. The link is held weakly and locked again by the methods that
 * need it, so they drop out once it has gone. Closing leads to OnDestroy, which saves AutoClose
 * and runs its steps once.
 */
#include "console/views/groups/GroupDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/EditPopups.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "console/showfile/GroupPrimitives.h"
#include "console/views/groups/GroupMaking.h"
#include "platform/TestMode.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include <wx/checkbox.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

using namespace facepack;

const int CGroupDialog::TEMPLATE_ENTRY = IDD_GROUPS_EDITOR_ENTRY;

namespace {

// Held in 64 bits, so the value stays the positive 4294967295 instead of turning into -1 as it
// would in a 32-bit int.
constexpr int64_t EDITOR_ALWAYS = 0xFFFFFFFF;
constexpr const char* DEVICES_WARNING = "\nImpossible de grouper des Devices.";
// The literal is cut after \xE9 because a hex escape takes in every hex digit that follows: joined
// up, the "a" of "ation" would become part of the escape. MODIFIED_INFO needs no cut, since a full
// stop ends its escape.
constexpr const char* ADD_ERROR = "Erreur.\nCr\xE9"
                                  "ation de groupe.";
constexpr const char* MODIFY_ERROR = "Erreur.\nModification de groupe.";
constexpr const char* DELETE_ERROR = "Erreur.\nSuppression de groupe.";
constexpr const char* MODIFIED_INFO = "\nGroupe modifi\xE9.";

// The console's keys stay off while the name popup is open, and come back however it ends.
class ConsoleKeysOff {
public:
    // The exchange turns the keys off and fetches their former state in one atomic step. The
    // destructor puts that state back rather than plain true, so keys that were already off stay
    // off.
    explicit ConsoleKeysOff(std::atomic<bool>& keys) : m_keys(keys), m_was(keys.exchange(false)) {}
    ~ConsoleKeysOff() { m_keys.store(m_was); }
    // A copy would write the saved state back a second time, perhaps after someone else had
    // changed the keys.
    ConsoleKeysOff(const ConsoleKeysOff&) = delete;
    ConsoleKeysOff& operator=(const ConsoleKeysOff&) = delete;

private:
    std::atomic<bool>& m_keys;
    bool m_was;
};

void Call(const std::function<void()>& call)
{
    // Calling an empty std::function throws, so a call that the link leaves unset is passed over.
    if (call)
        call();
}

}  // namespace

CGroupDialog::CGroupDialog(std::weak_ptr<GroupEditorLink> link, ui::WindowHandle mainDialog, const wxRect& place)
    : CConsoleDialog(2, 12), m_link(std::move(link)), m_mainDialog(mainDialog), m_place(place)
{
    // Registered before Create builds the controls from the template, because List() asks for this
    // control as a CXReportList.
    SetControlClass(IDC_GROUPS_LIST, ui::CreatedAs<CXReportList>());
}

// The toolkit sends the destroy event from its own destructor; a window destroyed without it still
// hands its AutoClose back here.
CGroupDialog::~CGroupDialog()
{
    // Unbound first: by the time the base destructor sends its destroy event, the CGroupDialog
    // part is gone and its handler must not run. OnDestroy is then called directly, while the
    // members are still alive, and m_destroyed makes it do nothing if the event came earlier.
    Unbind(wxEVT_DESTROY, &CGroupDialog::OnDestroyEvent, this);
    OnDestroy();
}

bool CGroupDialog::Create(wxWindow* owner)
{
    // Fails when the link has gone or the template can't be built; the destroy handler is bound
    // just after a successful build.
    std::shared_ptr<GroupEditorLink> link = Link();
    if (!link || !CreateFromTemplate(owner, link->pack, IDD_GROUPS_EDITOR))
        return false;
    Bind(wxEVT_DESTROY, &CGroupDialog::OnDestroyEvent, this);
    Show();
    return true;
}

CXReportList* CGroupDialog::List() const
{
    return Control<CXReportList>(IDC_GROUPS_LIST);
}

ShowObject* CGroupDialog::Show() const
{
    std::shared_ptr<GroupEditorLink> link = Link();
    return link ? link->context.Show() : nullptr;
}

bool CGroupDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    CXReportList* list = List();
    if (list == nullptr)
        return false;
    list->ApplyListLook(0, 0);
    list->AppendColumn(wxEmptyString, wxLIST_FORMAT_LEFT, LIST_COLUMN_WIDTH);
    // A plain selection applies the group without its levels, while activation passes doubleClick
    // and loads the levels too.
    list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        OnListClick(event.GetIndex(), false);
        event.Skip();
    });
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) { OnListClick(event.GetIndex(), true); });
    // Lines the dialog's bottom-left corner up with that of m_place. GetBottom() is the last row
    // inside the rectangle, hence the + 1: with y 100 and height 400 it gives 499, so a dialog 150
    // high starts at 500 - 150 = 350.
    if (!m_place.IsEmpty())
        Move(m_place.GetLeft(), m_place.GetBottom() + 1 - GetSize().y);
    m_current = -1;
    RefillList();
    // Runs before the AutoClose box gets the show's value below. Select ends in CloseIfAutoClose,
    // so with the box set first, a show that has AutoClose on would close the dialog while it is
    // still opening.
    Select(false);
    if (auto* autoClose = Control<wxCheckBox>(IDC_GROUPS_AUTOCLOSE)) {
        const ShowObject* show = Show();
        autoClose->SetValue(show != nullptr && show->groupAutoClose != 0);
    }
    BindQuickHelpKey(this, HELP_PAGE);
    TellPlacesInTestMode();
    return true;
}

void CGroupDialog::TellPlacesInTestMode()
{
    if (!platform::TestMode())
        return;
    // After the window is placed and drawn: the places are the screen's.
    CallAfter([this] {
        CXReportList* list = List();
        // The call is queued, so the window may have begun to close before it runs.
        if (list == nullptr || m_destroyed)
            return;
        const auto place = [](const wxRect& r) {
            return std::to_string(r.x) + ":" + std::to_string(r.y) + ":" + std::to_string(r.width) + ":" +
                   std::to_string(r.height);
        };
        const long count = list->GetItemCount();
        const wxRect view(list->GetClientSize());
        for (long row = 0; row < count; ++row) {
            wxRect item;
            if (!list->GetItemRect(row, item))
                continue;
            // Rows scrolled out of view are left out and a row cut by the edge is reported by its
            // visible part: with a client height of 200, a row at 190 that is 20 high is written
            // as 10 high.
            item.Intersect(view);
            if (item.IsEmpty())
                continue;
            platform::WriteTestLine("groups:row:" + std::to_string(row) + ":" +
                                    place(wxRect(list->ClientToScreen(item.GetTopLeft()), item.GetSize())));
        }
        for (int id :
             {IDC_GROUPS_SELECT, IDC_GROUPS_LEVEL_SELECT, IDC_GROUPS_UNSELECT, IDC_GROUPS_UNSELECT_ALL, IDC_GROUPS_ADD,
              IDC_GROUPS_MODIFY, IDC_GROUPS_DELETE, IDC_GROUPS_CUE_AS_GROUP, IDC_GROUPS_AUTOCLOSE})
            if (const wxWindow* control = Control(id); control != nullptr && control->IsShown())
                platform::WriteTestLine("groups:button:" + std::to_string(id) + ":" + place(control->GetScreenRect()));
        // Written after all the places, so a reader that has seen the row count has the whole set.
        platform::WriteTestLine("groups:rows:" + std::to_string(count));
    });
}

void CGroupDialog::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_GROUPS_SELECT:
        Select(false);
        break;
    case IDC_GROUPS_LEVEL_SELECT:
        Select(true);
        break;
    case IDC_GROUPS_UNSELECT:
        Unselect();
        break;
    case IDC_GROUPS_UNSELECT_ALL:
        UnselectAll();
        break;
    case IDC_GROUPS_ADD:
        Add();
        break;
    case IDC_GROUPS_MODIFY:
        Modify();
        break;
    case IDC_GROUPS_DELETE:
        Delete();
        break;
    case IDC_GROUPS_CUE_AS_GROUP:
        CueAsGroup();
        break;
    case IDC_GROUPS_AUTOCLOSE:
        if (platform::TestMode())
            platform::WriteTestLine(std::string("groups:autoclose:") + (AutoCloseChecked() ? "1" : "0"));
        // The box's new state is not stored here; OnDestroy copies it into the show when the
        // dialog goes.
        CConsoleDialog::OnCommand(id, code);
        break;
    default:
        CConsoleDialog::OnCommand(id, code);
        break;
    }
}

// Enter has no button to press here.
void CGroupDialog::OnOK()
{
}

void CGroupDialog::OnCancel()
{
    Close();
}

void CGroupDialog::PaintClient(wxDC& dc)
{
    PaintDialogFrame(&m_frame, dc);
}

void CGroupDialog::Close()
{
    ui::DestroyWindow(this);
}

bool CGroupDialog::AutoCloseChecked() const
{
    const auto* box = Control<wxCheckBox>(IDC_GROUPS_AUTOCLOSE);
    return box != nullptr && box->GetValue();
}

void CGroupDialog::CloseIfAutoClose()
{
    // Callers make this their last step, because the window may be on its way out afterwards.
    if (AutoCloseChecked())
        Close();
}

const GroupRecord* CGroupDialog::ItemGroup(long item) const
{
    CXReportList* list = List();
    if (list == nullptr || item < 0 || item >= list->GetItemCount())
        return nullptr;
    // The row's data is the address of a slot in the show's array and not a copy, so it has to be
    // set again when the records move, as Delete does through RefillList.
    return reinterpret_cast<const GroupRecord*>(list->GetItemData(item));
}

// Gives the index in the show's array, which callers keep apart from the row number; -1 without a
// show.
int CGroupDialog::ItemIndex(long item) const
{
    const ShowObject* show = Show();
    return show != nullptr ? GroupIndexOf(*show, ItemGroup(item)) : -1;
}

void CGroupDialog::SelectItem(long item)
{
    if (CXReportList* list = List())
        list->SelectRow(item);
}

void CGroupDialog::SetCurrentGroup(int index)
{
    // Kept in the show, so the choice outlives the dialog: RefillList reads it back at the next
    // opening.
    if (ShowObject* show = Show())
        show->currentGroup = index;
}

void CGroupDialog::RefillList()
{
    CXReportList* list = List();
    if (list == nullptr)
        return;
    list->DeleteAllItems();
    ShowObject* show = Show();
    const int count = show != nullptr && show->groups != nullptr ? std::min(show->groupCount, MAX_GROUPS) : 0;
    for (int i = 0; i < count; ++i) {
        const GroupRecord& group = show->groups[i];
        // The length is bounded by the field, so a name that fills it with no terminating zero is
        // still read correctly. The stored bytes are code page 1252 and are converted for display.
        const std::string name(group.name, strnlen(group.name, sizeof group.name));
        list->InsertItem(i, wxString::FromUTF8(platform::Cp1252ToUtf8(name)));
        list->SetItemPtrData(i, reinterpret_cast<wxUIntPtr>(&group));
    }
    // A stored index outside the list counts as no choice: with 3 groups, 0 to 2 are kept and 3
    // becomes -1.
    m_current = show != nullptr && show->currentGroup >= 0 && show->currentGroup < count ? show->currentGroup : -1;
    list->SelectRow(m_current);
    TellPlacesInTestMode();
}

void CGroupDialog::ClearList()
{
    if (CXReportList* list = List())
        list->DeleteAllItems();
    m_current = -1;
}

void CGroupDialog::DeselectListedGroups(GroupEditorLink& link)
{
    if (!link.calls.deselectGroupChannels)
        return;
    // The list and its count are fetched again at each turn, since the call made in the loop runs
    // code outside this class that may change them. Rows whose record is no longer found in the
    // show are skipped.
    for (long item = 0; List() != nullptr && item < List()->GetItemCount(); ++item)
        if (ItemIndex(item) >= 0)
            link.calls.deselectGroupChannels(*ItemGroup(item));
}

void CGroupDialog::OnListClick(long item, bool doubleClick)
{
    if (ItemGroup(item) == nullptr)
        return;
    // m_current holds the row and the show gets the group's index. Both are set before Select,
    // which works from the list's selected row.
    m_current = int(item);
    SetCurrentGroup(ItemIndex(item));
    SelectItem(item);
    Select(false);
    // A top-level window closed by AutoClose is destroyed later, never under this call.
    if (doubleClick)
        Select(true);
}

// Clears the selection first and then applies the selected row's group, so groups replace one
// another instead of adding up. With no valid row the clearing still happens and nothing is
// chosen, which is how Delete leaves an empty list.
void CGroupDialog::Select(bool withLevels)
{
    std::shared_ptr<GroupEditorLink> link = Link();
    if (!link)
        return;
    ConsoleContext& context = link->context;
    ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_SHOW_CHANNEL_EDITOR, EDITOR_ALWAYS);
    if (context.live != nullptr)
        for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
            ClearChannelFlagBits(*context.live, channel, CHF_SELECTED);
    DeselectListedGroups(*link);
    CXReportList* list = List();
    const long selected = list != nullptr ? list->SelectedRow() : -1;
    if (ItemIndex(selected) >= 0) {
        const GroupRecord& group = *ItemGroup(selected);
        const auto& choose = withLevels ? link->calls.loadGroupLevels : link->calls.selectGroup;
        // The guard is held for the choose call alone and released before the editor refresh.
        // Without a transport there is no tick to keep out, so the group is applied directly.
        if (choose && context.transport != nullptr) {
            // The group's levels go into the layer the tick merges: between ticks.
            TransportAccess access(context.transport->Guard());
            choose(group, 1);
        } else if (choose) {
            choose(group, 1);
        }
        // Asked just before the refresh it is for: each group deselected above refreshes the
        // editor too, and the first of those would take it, leaving this refresh to put the
        // field's level over the group's.
        if (withLevels)
            Call(link->calls.skipNextLevelApply);
        Call(link->calls.refreshLevelEditor);
    }
    if (platform::TestMode())
        platform::WriteTestLine(std::string("groups:select:") + (withLevels ? "levels:" : "plain:") +
                                std::to_string(ItemIndex(selected)));
    CloseIfAutoClose();
}

void CGroupDialog::Unselect()
{
    std::shared_ptr<GroupEditorLink> link = Link();
    if (!link)
        return;
    CXReportList* list = List();
    const long selected = list != nullptr ? list->SelectedRow() : -1;
    if (ItemIndex(selected) >= 0 && link->calls.deselectGroupChannels)
        link->calls.deselectGroupChannels(*ItemGroup(selected));
    CloseIfAutoClose();
}

// Works through the listed groups and, unlike Select, doesn't clear CHF_SELECTED on every channel
// itself. The chosen row and m_current stay as they are.
void CGroupDialog::UnselectAll()
{
    if (std::shared_ptr<GroupEditorLink> link = Link())
        DeselectListedGroups(*link);
    CloseIfAutoClose();
}

// Fills name only when it returns true; after a cancel or a failure the caller's buffer is
// untouched and must not be read.
bool CGroupDialog::AskName(char (&name)[32])
{
    std::shared_ptr<GroupEditorLink> link = Link();
    wxWindow* frame = Control(IDC_GROUPS_NAME_FRAME);
    if (!link || frame == nullptr)
        return false;
    const wxRect place = frame->GetScreenRect();
    if (platform::TestMode())
        platform::WriteTestLine("groups:name-asked");
    CXPOPUPTextCtrlModal popup;
    popup.placement = EditRect{place.GetLeft(), place.GetTop(), place.GetRight() + 1, place.GetBottom() + 1};
    popup.spec = StockEditFieldSpecs[EDITSPEC_GROUP_NAME];
    popup.spec.textLimit = GROUP_NAME_CHARACTERS;
    int answer = 0;
    {
        // The inner block ends right after DoModal, so the keys are back before the answer is
        // looked at.
        ConsoleKeysOff keysOff(link->context.ConsoleKeysEnabled);
        answer = popup.DoModal(this, link->pack, IDD_EDIT_POPUP_MODAL);
    }
    // The popup's loop may have taken the editor or its module away.
    if (answer != ui::IDOK || IsBeingDeleted() || ui::IsDestructionPending(this) || !Link())
        return false;
    // strncpy adds no zero when the text reaches the limit, so the terminator comes from this
    // clearing, as long as GROUP_NAME_CHARACTERS stays below 32.
    std::memset(name, 0, sizeof name);
    std::strncpy(name, popup.validatedText.c_str(), GROUP_NAME_CHARACTERS);
    return true;
}

bool CGroupDialog::MakeGroupOfSelection(const char* name, GroupRecord& group)
{
    std::shared_ptr<GroupEditorLink> link = Link();
    if (!link || link->context.live == nullptr)
        return false;
    LiveOutputState& live = *link->context.live;
    // Reads the live selection under the transport's guard when there is a transport. False means
    // there was nothing to read from, and group is then not filled.
    if (link->context.transport != nullptr) {
        TransportAccess access(link->context.transport->Guard());
        GroupFromSelection(live, live.editLayer.load(), name, group);
    } else {
        GroupFromSelection(live, live.editLayer.load(), name, group);
    }
    return true;
}

void CGroupDialog::Add()
{
    std::shared_ptr<GroupEditorLink> link = Link();
    ShowObject* show = Show();
    if (!link || show == nullptr || link->context.live == nullptr)
        return;
    // Checked before the name is asked, so the user doesn't type one for a selection that will be
    // refused.
    if (SelectionHoldsDevice(*link->context.live)) {
        link->context.WarnBox(DEVICES_WARNING);
        return;
    }
    char name[32];
    if (!AskName(name))
        return;
    GroupRecord group;
    if (!MakeGroupOfSelection(name, group))
        return;
    // Fetched again because the popup ran its own message loop, during which the show may have
    // changed.
    show = Show();
    const int index = show != nullptr ? AddGroup(*show, group) : -1;
    if (index < 0) {
        link->context.ErrorBox(ADD_ERROR);
        return;
    }
    CXReportList* list = List();
    const long item = list->InsertItem(list->GetItemCount(), wxString::FromUTF8(platform::Cp1252ToUtf8(name)));
    list->SetItemPtrData(item, reinterpret_cast<wxUIntPtr>(&show->groups[index]));
    TellPlacesInTestMode();
    // Must come after MakeGroupOfSelection: this and the final Select clear the very selection the
    // new group was made from.
    DeselectListedGroups(*link);
    SelectItem(item);
    m_current = int(item);
    SetCurrentGroup(index);
    Select(false);
}

void CGroupDialog::Modify()
{
    std::shared_ptr<GroupEditorLink> link = Link();
    ShowObject* show = Show();
    if (!link || show == nullptr || m_current < 0)
        return;
    const int index = ItemIndex(m_current);
    GroupRecord group;
    // Stays -1 unless both steps succeed, so a row with no matching group, a selection that can't
    // be read and a refused replacement all end in the same error box.
    int replaced = -1;
    // The group keeps its name and takes its new content from the live selection. It is built in a
    // local record first, so the stored one stays whole if that fails.
    if (index >= 0 && MakeGroupOfSelection(show->groups[index].name, group))
        replaced = ReplaceGroup(*show, index, group);
    if (replaced < 0) {
        link->context.ErrorBox(MODIFY_ERROR);
        return;
    }
    SelectItem(m_current);
    SetCurrentGroup(index);
    // The box before "Select": with AutoClose the editor goes with it.
    if (link->context.boxes.infoBox != nullptr)
        link->context.boxes.infoBox(MODIFIED_INFO);
    if (IsBeingDeleted() || ui::IsDestructionPending(this))
        return;
    Select(false);
}

void CGroupDialog::Delete()
{
    std::shared_ptr<GroupEditorLink> link = Link();
    ShowObject* show = Show();
    CXReportList* list = List();
    if (!link || show == nullptr || list == nullptr || list->SelectedRow() < 0)
        return;
    const long item = list->SelectedRow();
    const int index = ItemIndex(item);
    // Done before DeleteGroup, while the row's pointer still leads to the group being removed.
    if (index >= 0 && link->calls.deselectGroupChannels)
        link->calls.deselectGroupChannels(*ItemGroup(item));
    if (index < 0 || !DeleteGroup(*show, index)) {
        link->context.ErrorBox(DELETE_ERROR);
        return;
    }
    RefillList();
    const long count = list->GetItemCount();
    // The choice stays on the same row, or moves to the new last one: of 5 rows, deleting row 1
    // leaves row 1 chosen, and deleting row 4 leaves 4 rows and chooses row 3. An empty list gives
    // -1, which also goes into the show.
    m_current = count == 0 ? -1 : int(std::min<long>(item, count - 1));
    SelectItem(m_current);
    SetCurrentGroup(m_current);
    Select(false);
}

void CGroupDialog::CueAsGroup()
{
    // Posted rather than called, so the main dialog handles it after this one has started closing;
    // the dialog closes here whatever the AutoClose box says.
    ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_LOAD_CUE, 0);
    Close();
}

void CGroupDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child controls travel up to their parent, so without this test the first
    // child to go would run the closing steps.
    if (event.GetEventObject() == this)
        OnDestroy();
}

void CGroupDialog::OnDestroy()
{
    // Reached from both the destroy event and the destructor; the flag lets the first one through
    // and also stops the queued test output.
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (platform::TestMode())
        platform::WriteTestLine("groups:closed");
    // With the link gone there is no show to write to and the setting is dropped, but the main
    // dialog is still asked to refresh its level editor.
    if (ShowObject* show = Show())
        show->groupAutoClose = AutoCloseChecked() ? 1 : 0;
    ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}
