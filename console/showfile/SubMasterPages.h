#pragma once
// The submaster page commands without their windows: loads, the "<<" "<>" ">>" cycle, the store
// of the 16 strips into the current page, the page menu's copy, paste, erase, rename, add and
// delete, and the two stores a show save runs. The strips and the page header are reached through
// SubPageTarget, so the main dialog hosts the real ones and a test a small fake.
// User-interface thread only. A delete also renumbers the cues' automatic submaster actions,
// which the playback tick reads: the caller holds the transport between ticks around it.
#include <cstdint>
#include <string_view>

#include "console/records/ShowObject.h"
#include "console/records/SubPageState.h"

// What the page commands need of the 16 strips and of the page header.
class SubPageTarget {
public:
    virtual ~SubPageTarget() = default;
    virtual void LoadSlot(int strip, const SubMasterSlot& slot) = 0;
    virtual void SaveSlot(int strip, SubMasterSlot& slot) = 0;
    // Every strip emptied (the page the strips came from has gone).
    virtual void ClearAllStrips() = 0;
    // The header's name text and state, redrawn.
    virtual void ShowPage(std::string_view name, uint8_t state) = 0;
    virtual void SetPageState(uint8_t state) = 0;
    // The header green for half a second (a store).
    virtual void FlashStored() = 0;
};

// The page menu's "Copy": the 16 slots of the copied page. It belongs to the main dialog and
// outlives show changes.
struct SubPageCopyBuffer {
    int32_t copied = 0;
    SubMasterSlot slots[SUBMASTER_STRIPS]{};
};
static_assert(sizeof(SubPageCopyBuffer::slots) == 8576);

// The page menu's commands, in its order.
inline constexpr int SUBPAGE_MENU_ADD = 32918;
inline constexpr int SUBPAGE_MENU_RENAME = 32919;
inline constexpr int SUBPAGE_MENU_LOAD = 32883;
inline constexpr int SUBPAGE_MENU_COPY = 32971;
inline constexpr int SUBPAGE_MENU_PASTE = 32972;
inline constexpr int SUBPAGE_MENU_ERASE = 32975;
inline constexpr int SUBPAGE_MENU_DELETE = 32885;

// The error texts of the page commands.
inline constexpr char SUBPAGE_HEADER_STORE_ERROR[] = "Erreur.\nSauvegarde page de Masters.";
inline constexpr char SUBPAGE_CREATE_ERROR[] = "Erreur.\nCr\xe9"
                                               "ation page de Masters";
inline constexpr char SUBPAGE_RENAME_ERROR[] = "Erreur.\nModification nom page de Masters.";
inline constexpr char SUBPAGE_LOAD_ERROR[] = "Erreur.\nChargement page de Masters.";
inline constexpr char SUBPAGE_DELETE_ERROR[] = "Erreur.\nSuppression page de Masters.";

// The name an automatic save gives the first page it makes from the strips ("SubMPage_%03d").
inline constexpr char SUBPAGE_AUTO_NAME_FORMAT[] = "SubMPage_%03d";

// True when index names a page of the show.
bool ValidSubMasterPage(const ShowObject& show, int index);

// The page "<<" and ">>" load from current, -1 when there is none. Page 0 stays outside the cycle
// unless it is the only page: then "<<" gives it and ">>" nothing.
int PreviousSubMasterPage(int current, int count);
int NextSubMasterPage(int current, int count);

// Page index into the strips, its name into the header (stored), and it becomes current.
// False (nothing changed) for an index outside the table.
bool LoadSubMasterPageInto(ShowObject& show, int index, SubPageTarget& target);

// The strips into the current page. False when there is no valid current page (the caller
// shows SUBPAGE_HEADER_STORE_ERROR); flash false for the silent store of a show save.
bool StoreStripsToCurrentPage(ShowObject& show, SubPageTarget& target, bool flash);

// A show save's first store: with at most one page, the strips become a new page named by the
// first free SUBPAGE_AUTO_NAME_FORMAT number, made current. False when nothing was added.
bool AddSubMasterPageFromStrips(ShowObject& show, SubPageTarget& target);
// A show save's second store: with more than one page, the strips into the current page.
bool SaveStripsToCurrentPage(ShowObject& show, SubPageTarget& target);

// "Add New ...": the strips as a new page named name, made current. False when 512 pages exist
// (SUBPAGE_CREATE_ERROR).
bool AddNewSubMasterPage(ShowObject& show, std::string_view name, SubPageTarget& target);
// "Rename ...": the current page takes name. False without a valid current page
// (SUBPAGE_RENAME_ERROR).
bool RenameCurrentSubMasterPage(ShowObject& show, std::string_view name, SubPageTarget& target);
// "Copy", "Paste", "Erase" on the current page; each does nothing without one (false).
bool CopyCurrentSubMasterPage(const ShowObject& show, SubPageCopyBuffer& buffer);
bool PasteIntoCurrentSubMasterPage(ShowObject& show, const SubPageCopyBuffer& buffer, SubPageTarget& target);
bool EraseCurrentSubMasterPage(ShowObject& show, SubPageTarget& target);

// "Delete ...": page index leaves the table. The current page stays on the page it was (one index
// lower when the deleted one lay before it); when it was the deleted one, the strips are emptied,
// the header cleared and marked edited, and no page is current, so a later store cannot overwrite
// another page. Cue actions naming later pages follow them down, those naming the deleted one are
// cleared. False for page 0 or an index outside the table (SUBPAGE_DELETE_ERROR), nothing changed.
bool DeleteSubMasterPage(ShowObject& show, int index, SubPageTarget& target);
// The cue half of the delete: every cue's automatic submaster actions after page index was
// deleted. Runs under the transport's guard (the tick reads these actions).
void RenumberCueSubMasterPages(ShowObject& show, int deletedIndex);
