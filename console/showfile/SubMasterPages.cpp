/*
 * Carries out the submaster page commands on the show's page table and keeps the 16 strips and the
 * page header in step through SubPageTarget. A store gathers the strips into a new page record and
 * hands it to the table; a load, paste or erase goes the other way, from table to strips. The
 * commands share setup.currentSubMasterPage, which may name no page, so those that work on it
 * check it first and return false before changing anything. Deleting a page also shifts the later
 * pages, the cue actions that name them and the current index.
 */
#include "console/showfile/SubMasterPages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console/showfile/CuePagePrimitives.h"
#include "console/showfile/ShowPaths.h"

namespace {

// The view points into the record itself, so it must not be kept once that record is overwritten
// or moved.
std::string_view PageName(const SubMasterPage& page)
{
    return FieldView(page.name, sizeof page.name);
}

// A name into a record's field: cut to the field, the rest zeroed, always NUL-ended.
void SetPageName(SubMasterPage& page, std::string_view name)
{
    // The field is zeroed before the copy, so name must not point into this same field: it would
    // be erased first.
    std::memset(page.name, 0, sizeof page.name);
    std::memcpy(page.name, name.data(), std::min(name.size(), sizeof page.name - 1));
}

// A zeroed page named name holding the 16 strips as they stand. A page is 8,596 bytes: off the
// stack.
std::unique_ptr<SubMasterPage> PageFromStrips(std::string_view name, SubPageTarget& target)
{
    // Zeroed before the strips fill it, so any byte SaveSlot leaves alone is stored as 0.
    auto page = std::make_unique<SubMasterPage>();
    std::memset(page.get(), 0, sizeof *page);
    SetPageName(*page, name);
    for (int strip = 0; strip < SUBMASTER_STRIPS; ++strip)
        target.SaveSlot(strip, page->slots[strip]);
    return page;
}

void LoadSlotsIntoStrips(const SubMasterPage& page, SubPageTarget& target)
{
    for (int strip = 0; strip < SUBMASTER_STRIPS; ++strip)
        target.LoadSlot(strip, page.slots[strip]);
}

// The index can be -1 after a delete, so it is checked before each use as a subscript.
bool CurrentPageValid(const ShowObject& show)
{
    return ValidSubMasterPage(show, show.setup.currentSubMasterPage);
}

}  // namespace

// Indexes run from 0 to count - 1: with 4 pages, 3 is valid and 4 is not. The capacity is tested
// as well, so a count that is too large cannot let an index past the table.
bool ValidSubMasterPage(const ShowObject& show, int index)
{
    return show.subMasterPages != nullptr && index >= 0 && index < show.subMasterPageCount &&
           index < MAX_SUBMASTER_PAGES;
}

// Page 1, page 0 and "none" all wrap to the last page: 1 of 4 becomes 4, then gives 3. With one
// page, 0 becomes 1 and gives 0. The final range check turns an empty table, or a current index
// left far above count, into -1.
int PreviousSubMasterPage(int current, int count)
{
    if (current <= 1)
        current = count;
    const int target = current - 1;
    return target >= 0 && target < count ? target : -1;
}

// The last page wraps to 1, not 0: 3 of 4 gives 1. With a single page that 1 is out of range,
// hence -1.
int NextSubMasterPage(int current, int count)
{
    const int target = current < count - 1 ? current + 1 : 1;
    return target >= 0 && target < count ? target : -1;
}

bool LoadSubMasterPageInto(ShowObject& show, int index, SubPageTarget& target)
{
    if (!ValidSubMasterPage(show, index))
        return false;
    const SubMasterPage& page = show.subMasterPages[index];
    LoadSlotsIntoStrips(page, target);
    show.setup.currentSubMasterPage = index;
    target.ShowPage(PageName(page), SUBPAGE_STORED);
    return true;
}

namespace {

// Replacing overwrites the whole record, so the new page must carry the old name or it would be
// lost. name is an owned copy, which the caller can still show after the record has changed.
bool ReplaceCurrentFromStrips(ShowObject& show, SubPageTarget& target, std::string& name)
{
    if (!CurrentPageValid(show))
        return false;
    const int current = show.setup.currentSubMasterPage;
    name = std::string(PageName(show.subMasterPages[current]));
    const auto page = PageFromStrips(name, target);
    return ReplaceSubMasterPage(show, current, *page) != 0;
}

}  // namespace

bool StoreStripsToCurrentPage(ShowObject& show, SubPageTarget& target, bool flash)
{
    std::string name;
    if (!ReplaceCurrentFromStrips(show, target, name))
        return false;
    target.ShowPage(name, SUBPAGE_STORED);
    if (flash)
        target.FlashStored();
    return true;
}

bool SaveStripsToCurrentPage(ShowObject& show, SubPageTarget& target)
{
    // With one page or none there is nothing to store into: AddSubMasterPageFromStrips deals with
    // that case.
    if (show.subMasterPageCount <= 1)
        return false;
    return StoreStripsToCurrentPage(show, target, false);
}

bool AddSubMasterPageFromStrips(ShowObject& show, SubPageTarget& target)
{
    if (show.subMasterPages == nullptr || show.subMasterPageCount > 1)
        return false;
    // At most one page exists here, so at most one number can be taken: if page 0 is called
    // "SubMPage_001", the new page gets 002. The first free name is tried once, and its result is
    // returned.
    for (int n = 1; n <= MAX_SUBMASTER_PAGES; ++n) {
        char name[sizeof SubMasterPage::name];
        std::snprintf(name, sizeof name, SUBPAGE_AUTO_NAME_FORMAT, n);
        if (FindSubMasterPageByName(show, name) >= 0)
            continue;
        return AddNewSubMasterPage(show, name, target);
    }
    return false;
}

bool AddNewSubMasterPage(ShowObject& show, std::string_view name, SubPageTarget& target)
{
    const auto page = PageFromStrips(name, target);
    if (AddSubMasterPage(show, *page) == 0)
        return false;
    // The new page is the last in the table, so its index is read from the count after the add.
    show.setup.currentSubMasterPage = show.subMasterPageCount - 1;
    target.ShowPage(PageName(*page), SUBPAGE_STORED);
    return true;
}

bool RenameCurrentSubMasterPage(ShowObject& show, std::string_view name, SubPageTarget& target)
{
    if (!CurrentPageValid(show))
        return false;
    // The record is changed in place, without ReplaceSubMasterPage, so the show has to be marked
    // modified here.
    SubMasterPage& page = show.subMasterPages[show.setup.currentSubMasterPage];
    SetPageName(page, name);
    MarkShowModified(show);
    target.ShowPage(PageName(page), SUBPAGE_STORED);
    target.FlashStored();
    return true;
}

bool CopyCurrentSubMasterPage(const ShowObject& show, SubPageCopyBuffer& buffer)
{
    if (!CurrentPageValid(show))
        return false;
    // Taken from the table, not the strips: edits not yet stored are not copied. The page name is
    // left out, and a refused copy keeps the buffer's earlier content.
    std::memcpy(buffer.slots, show.subMasterPages[show.setup.currentSubMasterPage].slots, sizeof buffer.slots);
    buffer.copied = 1;
    return true;
}

namespace {

// Paste and Erase: the page's slots were rewritten in the table; the strips follow, and the page
// counts as edited although the table already holds it.
void TakeRewrittenPage(ShowObject& show, SubMasterPage& page, SubPageTarget& target)
{
    for (SubMasterSlot& slot : page.slots)
        slot.state &= ~static_cast<uint32_t>(SUBSTATE_NEVER_STORED);
    // Must follow the loop above, so that the strips receive the slots without the flag.
    LoadSlotsIntoStrips(page, target);
    target.SetPageState(SUBPAGE_EDITED);
    MarkShowModified(show);
}

}  // namespace

bool PasteIntoCurrentSubMasterPage(ShowObject& show, const SubPageCopyBuffer& buffer, SubPageTarget& target)
{
    if (buffer.copied == 0 || !CurrentPageValid(show))
        return false;
    SubMasterPage& page = show.subMasterPages[show.setup.currentSubMasterPage];
    // Only the slots are replaced; the page keeps its own name.
    std::memcpy(page.slots, buffer.slots, sizeof page.slots);
    TakeRewrittenPage(show, page, target);
    return true;
}

bool EraseCurrentSubMasterPage(ShowObject& show, SubPageTarget& target)
{
    if (!CurrentPageValid(show))
        return false;
    SubMasterPage& page = show.subMasterPages[show.setup.currentSubMasterPage];
    std::memset(page.slots, 0, sizeof page.slots);
    TakeRewrittenPage(show, page, target);
    return true;
}

// Run once per delete, after the table has shifted; a second run would move the pages down again.
// With page 2 deleted, an action on page 3 becomes 2, one on page 2 is zeroed and one on page 1
// stays. deletedIndex is at least 1 when it comes from DeleteSubMasterPage, so empty actions,
// which hold page 0, never match.
void RenumberCueSubMasterPages(ShowObject& show, int deletedIndex)
{
    CueRecord* const cues = show.cues.load(std::memory_order_relaxed);
    const int count = show.cueCount.load(std::memory_order_relaxed);
    if (cues == nullptr)
        return;
    for (int c = 0; c < count && c < MAX_CUES; ++c) {
        CueRecord& cue = cues[c];
        for (int k = 0; k < CUE_AUTO_SUB_ACTIONS; ++k) {
            CueAutoSubAction& action = cue.autoSubActions[k];
            if (action.page == deletedIndex) {
                std::memset(&action, 0, sizeof action);
                // Clears the bit of the emptied action: mask 0x7 with k = 1 becomes 0x5.
                cue.autoSubMask = static_cast<uint16_t>(cue.autoSubMask & ~(1u << k));
            } else if (action.page > deletedIndex) {
                --action.page;
            }
        }
    }
}

bool DeleteSubMasterPage(ShowObject& show, int index, SubPageTarget& target)
{
    // Page 0 holds the show's unnamed page: the dialog never offers it, nor does this.
    if (index < 1 || !ValidSubMasterPage(show, index))
        return false;
    const int count = show.subMasterPageCount;
    SubMasterPage* const pages = show.subMasterPages;
    // The ranges overlap, so this must be memmove. With 4 pages and index 2, one page moves from 3
    // to 2 and slot 3 is zeroed; for the last page the length is 0.
    std::memmove(pages + index, pages + index + 1, sizeof(SubMasterPage) * static_cast<std::size_t>(count - 1 - index));
    std::memset(pages + count - 1, 0, sizeof(SubMasterPage));
    show.subMasterPageCount = count - 1;
    RenumberCueSubMasterPages(show, index);
    MarkShowModified(show);

    int& current = show.setup.currentSubMasterPage;
    if (current == index) {
        current = -1;
        target.ClearAllStrips();
        target.ShowPage({}, SUBPAGE_EDITED);
    } else if (current > index) {
        --current;
    }
    return true;
}
