#pragma once
// "Groups Editor": the modeless window of the show's groups. It lists them, selects their channels
// (with their levels for "Level Select"), deselects them, makes a group of the selection, changes
// and deletes groups, and hands "Cue as group ..." to the main dialog's cue pick. The list is
// filled again whenever the show changes, so that no item names a group of an earlier table.
#include "console/screen/DialogLook.h"
#include "ui/WindowHandle.h"

#include <functional>
#include <memory>

#include <wx/gdicmn.h>

namespace ui {
class ResourceSource;
}
class CXReportList;
class ConsoleContext;
struct GroupRecord;
struct ShowObject;

// What the editor asks of the channel grid and the level editor around it; the host fills them. A
// missing one does nothing.
struct GroupEditorCalls {
    // Members of group selected (add 1: kept with the selection); LoadGroupLevels also writes the
    // group's levels into the edited layer.
    std::function<void(const GroupRecord& group, int add)> selectGroup;
    std::function<void(const GroupRecord& group, int add)> loadGroupLevels;
    // The selection bit of the group's members cleared, the level editor told.
    std::function<void(const GroupRecord& group)> deselectGroupChannels;
    // The visible level editor refreshed from the levels (66).
    std::function<void()> refreshLevelEditor;
    // The level editor's next apply request ignored once: a refresh after "Level Select" must not
    // put the field's level over the group's.
    std::function<void()> skipNextLevelApply;
};

// What the editor shares with its module. The module drops it as it goes: an editor still waiting
// for its destruction then touches neither the show nor the host.
struct GroupEditorLink {
    ConsoleContext& context;
    const ui::ResourceSource& pack;
    GroupEditorCalls calls;
};

class CGroupDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;
    static constexpr int HELP_PAGE = 4;
    static constexpr int LIST_COLUMN_WIDTH = 216;

    // mainDialog: where 64, 528 and 8711 are posted. place: the main dialog's window rectangle; the
    // editor opens with its bottom-left corner on the rectangle's.
    CGroupDialog(std::weak_ptr<GroupEditorLink> link, ui::WindowHandle mainDialog, const wxRect& place);
    ~CGroupDialog() override;

    // The modeless window over owner (the desktop frame), shown; false when it cannot be made.
    bool Create(wxWindow* owner);

    CXReportList* List() const;
    int CurrentItem() const { return m_current; }
    // The list made again from the show's table (empty without a show), with the show's current
    // group selected; the current item is kept when it still exists.
    void RefillList();
    // The list emptied (the show is closing), the current item -1.
    void ClearList();

    // The commands, as the buttons and the list give them.
    void Select(bool withLevels);
    void Unselect();
    void UnselectAll();
    void Add();
    void Modify();
    void Delete();
    void CueAsGroup();
    void OnListClick(long item, bool doubleClick);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;
    void OnCancel() override;
    void PaintClient(wxDC& dc) override;

private:
    std::shared_ptr<GroupEditorLink> Link() const { return m_link.lock(); }
    ShowObject* Show() const;
    bool AutoCloseChecked() const;
    void CloseIfAutoClose();
    void Close();
    const GroupRecord* ItemGroup(long item) const;
    // The row's record is still in the table: its index, else -1.
    int ItemIndex(long item) const;
    void SelectItem(long item);
    void SetCurrentGroup(int index);
    void DeselectListedGroups(GroupEditorLink& link);
    // The name typed in the popup over frame 2070; false when cancelled.
    bool AskName(char (&name)[32]);
    bool MakeGroupOfSelection(const char* name, GroupRecord& group);
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void OnDestroy();
    // In test mode, once the window is on the screen and after each change of its list: the count
    // of its rows, the places of the rows in view and of its buttons, for the tests that click them
    // from outside: "groups:rows:<n>", "groups:row:<i>:x:y:w:h", "groups:button:<id>:x:y:w:h".
    void TellPlacesInTestMode();

    std::weak_ptr<GroupEditorLink> m_link;
    ui::WindowHandle m_mainDialog;
    wxRect m_place;
    int m_current = -1;
    bool m_destroyed = false;
};
