// The import of light-cue texts in each dialect into a show in memory, read from files written
// with LF and with CR LF; the export of a fixture show imported back; the limits of the tables.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "console/showfile/ascii/AsciiExport.h"
#include "console/showfile/ascii/AsciiImport.h"
#include "console/showfile/CuePagePrimitives.h"
#include "console/showfile/ascii/testsupport/LinkedCueforge.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"

namespace {

// Puts a CR before each LF, so "a\nb\n" becomes "a\r\nb\r\n". The text must hold bare LFs only,
// since a CR already there would be doubled.
std::string WithLineEnds(const std::string& text, bool crlf)
{
    if (!crlf)
        return text;
    std::string out;
    for (char ch : text) {
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    return out;
}

// Holds one show and one import for the tests. Tests with several cases call SetUp again for each,
// which replaces the show; the import works on a raw pointer to it, so a new import has to begin
// before m_import is run again.
class AsciiImportTest : public ::testing::Test {
protected:
    // Also called from inside the tests to start a case afresh. Assigning m_show frees the show of
    // the case before, so anything still needed from it must be copied out first.
    void SetUp() override
    {
        m_show = showfile_test::MakeEmptyShow();
        ClearPatch(*m_show);
        m_show->modified.store(0);
    }

    // Writes text to a file with the line ends asked for and imports it into the empty show.
    int Import(const std::string& text, int dialect, bool crlf = false, int options = ASCII_IMPORT_ALL)
    {
        const std::string path = (m_folder.Root() / "Gala.ASC").string();
        // Binary mode keeps the bytes as built, where text mode could add a CR of its own on
        // Windows. The unnamed stream is closed at the end of this statement, so the file is
        // complete before the import opens it, and opening it again empties what an earlier case
        // wrote.
        std::ofstream(path, std::ios::binary) << WithLineEnds(text, crlf);
        // A new import for each run, so that messages, raw lines and failure marks start from
        // nothing.
        m_import = std::make_unique<AsciiImport>();
        BeginAsciiImport(*m_import, m_show.get(), "Gala", path.c_str(), dialect, options);
        return RunAsciiImport(*m_import);
    }
    int ImportBody(const std::string& body, int dialect, bool crlf = false, int options = ASCII_IMPORT_ALL)
    {
        return Import("IDENT 3:0\n" + body + "ENDDATA\n", dialect, crlf, options);
    }

    const CueRecord* Cue(float number) const
    {
        for (int i = 0; i < m_show->cueCount.load(); ++i)
            if (m_show->cues.load()[i].number == number)
                return &m_show->cues.load()[i];
        return nullptr;
    }
    int PageIndex(const char* name) const { return FindSubMasterPageByName(*m_show, name); }
    // Copies the lines into strings of their own, so the list can outlive the import it came from.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < m_import->messages.Count(); ++i)
            lines.emplace_back(m_import->messages.Line(i));
        return lines;
    }

    // Members are destroyed in reverse order: the import goes first, then the show it points to,
    // then the folder with the files.
    showfile_test::TempFolderTree m_folder;
    std::unique_ptr<ShowObject> m_show;
    std::unique_ptr<AsciiImport> m_import;
};

// One row of the dialect table: the text to import and the checks on what came of it. The body is
// a bare pointer, so its text must live as long as the table.
struct DialectCase {
    const char* name;
    int dialect;
    const char* body;
    std::function<void(const ShowObject&, const AsciiImport&)> check;
};

// Submaster n holds channel n alone at full, so a submaster put in the wrong slot shows in its
// levels as well as its name. Seventeen is one more than the 16 slots of a page.
std::string SeventeenSubs()
{
    std::string body;
    for (int i = 1; i <= 17; ++i)
        body += "SUB " + std::to_string(i) + "\nCHAN " + std::to_string(i) + "/100\n";
    return body;
}

const int PAGE_BASE = 2;  // an empty show holds page 0 and "SubMPage Main"

// Runs each row twice, with LF and with CR LF, and expects the same show from both.
TEST_F(AsciiImportTest, ImportsEachDialectIntoTheShow)
{
    // Kept in a named string because the table below holds only its c_str().
    const std::string seventeen = SeventeenSubs();
    const DialectCase cases[] = {
        {"standard cues with levels and times", ASCII_DIALECT_STANDARD,
         "CUE 1\nUP 2\nDOWN 3\nCHAN 1/50 2/100\nCUE 2.5\nDOWN 4 1\nFOLLOWON 5\nTEXT Finale\nCHAN 3/H80\n",
         [](const ShowObject& show, const AsciiImport&) {
             // The count takes in cue 0, the head of the list, so two cues in the text give 3.
             // ASSERT comes first because the lines below index the list; when it fails it leaves
             // this lambda only.
             ASSERT_EQ(show.cueCount.load(), 3);
             const CueRecord* cues = show.cues.load();
             EXPECT_EQ(cues[1].number, 1.0f);
             // Levels are stored from 0 to 255: 50 percent is 127.5 and is kept as 128, the same
             // value that H80 gives below.
             EXPECT_EQ(cues[1].levels[0], 128);
             EXPECT_EQ(cues[1].levels[1], 255);
             // Times are kept in tenths of a second, so UP 2 becomes 20.
             EXPECT_EQ(cues[1].defaultInTime, 20);
             EXPECT_EQ(cues[1].kind, 3);
             // Cue 2.5's DOWN becomes the fade-out of cue 1, which it fades out.
             EXPECT_EQ(cues[0].defaultOutTime, 30);
             // The second number of DOWN is the delay: "DOWN 4 1" gives a time of 40 and a delay
             // of 10, both moved to the cue before.
             EXPECT_EQ(cues[1].defaultOutTime, 40);
             EXPECT_EQ(cues[1].defaultOutDelay, 10);
             EXPECT_EQ(cues[2].number, 2.5f);
             // FOLLOWON stays with the cue that gives it, unlike DOWN, and its 5 seconds become
             // 50.
             EXPECT_EQ(cues[2].wait, 50);
             EXPECT_STREQ(cues[2].text, "Finale");
             EXPECT_EQ(cues[2].levels[2], 128);
         }},
        {"a Presto wait and submaster", ASCII_DIALECT_AVAB_PRESTO,
         "CUE 1\n$$WAIT 4\nCHAN 1/50\n$MASTCONT 3 2 0 0 0 0 100 ON\nCHAN 1/50\n",
         [](const ShowObject& show, const AsciiImport&) {
             ASSERT_EQ(show.cueCount.load(), 2);
             // In this dialect $$WAIT sets the cue's wait, here 4 seconds as 40 tenths.
             EXPECT_EQ(show.cues.load()[1].wait, 40);
             const int page = FindSubMasterPageByName(show, "SubPage 1");
             ASSERT_EQ(page, PAGE_BASE);
             EXPECT_STREQ(show.subMasterPages[page].slots[0].name, "3-2");
             // The CHAN line after $MASTCONT belongs to the submaster. The cue was closed when
             // that record began.
             EXPECT_EQ(show.subMasterPages[page].slots[0].levels[0], 128);
         }},
        {"a Congo submaster", ASCII_DIALECT_AVAB_CONGO, "CUE 7\nCHAN 5/100\n$MASTPAGEITEM 4 7 2 0 0 0 0 100 OFF OFF\n",
         [](const ShowObject& show, const AsciiImport&) {
             ASSERT_EQ(show.cueCount.load(), 2);
             EXPECT_EQ(show.cues.load()[1].levels[4], 255);
             const int page = FindSubMasterPageByName(show, "SubPage 1");
             ASSERT_EQ(page, PAGE_BASE);
             // The name joins the first two numbers of the record with a hyphen, here 4 and 7.
             EXPECT_STREQ(show.subMasterPages[page].slots[0].name, "4-7");
         }},
        {"seventeen submasters fill a page and start the next", ASCII_DIALECT_STANDARD, seventeen.c_str(),
         [](const ShowObject& show, const AsciiImport&) {
             // Sixteen submasters fill "SubPage 1" and the seventeenth opens "SubPage 2", so two
             // pages follow those of the empty show.
             ASSERT_EQ(show.subMasterPageCount, PAGE_BASE + 2);
             const SubMasterPage& first = show.subMasterPages[PAGE_BASE];
             EXPECT_STREQ(first.name, "SubPage 1");
             for (int i = 0; i < 16; ++i) {
                 EXPECT_EQ(std::string(first.slots[i].name), std::to_string(i + 1));
                 // Slot i holds submaster i + 1, whose one channel lies at level index i.
                 EXPECT_EQ(first.slots[i].levels[i], 255) << i;
             }
             const SubMasterPage& second = show.subMasterPages[PAGE_BASE + 1];
             EXPECT_STREQ(second.name, "SubPage 2");
             EXPECT_STREQ(second.slots[0].name, "17");
             EXPECT_EQ(second.slots[0].levels[16], 255);
             // The slot after the last submaster has no name, so nothing was written past the
             // seventeenth.
             EXPECT_STREQ(second.slots[1].name, "");
         }},
        {"submaster names, times and a number pair too long for a slot", ASCII_DIALECT_STANDARD,
         "SUB 3 2\nSUB 8176 8176\nSUB 5\nTEXT Wash A\nUP 1.5\nDOWN 2\nSUB 6\nTEXT Long Name Here\n",
         [](const ShowObject& show, const AsciiImport&) {
             const SubMasterPage& page = show.subMasterPages[PAGE_BASE];
             EXPECT_STREQ(page.slots[0].name, "3-2");
             // A slot name holds 8 characters. "8176-8176" would need 9, so the first number
             // stands alone instead of a pair cut short.
             EXPECT_STREQ(page.slots[1].name, "8176");
             EXPECT_STREQ(page.slots[2].name, "Wash A");
             EXPECT_EQ(page.slots[2].fadeInTicks, 15);
             EXPECT_EQ(page.slots[2].fadeOutTicks, 20);
             // A name from TEXT is cut at 8 characters: "Long Name Here" leaves "Long Nam".
             EXPECT_STREQ(page.slots[3].name, "Long Nam");
         }},
        {"groups named by number or by text", ASCII_DIALECT_STANDARD,
         "GROUP 1\nCHAN 1/50 2/0\nGROUP 2\nTEXT Front\nCHAN 3/100\nGROUP 3\nTEXT Front\nCHAN 4/100\n",
         [](const ShowObject& show, const AsciiImport&) {
             // Three groups are given but two are kept, since a group is known by its name and
             // "Front" comes twice.
             ASSERT_EQ(show.groupCount, 2);
             EXPECT_STREQ(show.groups[0].name, "Group 1.0");
             EXPECT_EQ(show.groups[0].levels[0], 128);
             EXPECT_EQ(show.groups[0].members[0], 1);
             // Channel 2 is listed at level 0, and that does not make it a member.
             EXPECT_EQ(show.groups[0].members[1], 0);
             // The second "Front" replaces the first whole.
             EXPECT_STREQ(show.groups[1].name, "Front");
             // Channel 3 came from the first "Front" only; a merge of the two would have left it
             // at 255.
             EXPECT_EQ(show.groups[1].levels[2], 0);
             EXPECT_EQ(show.groups[1].levels[3], 255);
         }},
        {"a cue given twice keeps the second's levels", ASCII_DIALECT_STANDARD,
         "CUE 1\nCHAN 1/100 2/100\nCUE 2\nCUE 1\nCHAN 3/50\n",
         [](const ShowObject& show, const AsciiImport&) {
             // The head, cue 1 and cue 2: the second CUE 1 takes the place of the first and adds
             // no entry.
             ASSERT_EQ(show.cueCount.load(), 3);
             const CueRecord& cue = show.cues.load()[1];
             EXPECT_EQ(cue.number, 1.0f);
             // The levels are replaced and not merged, so channel 1 falls from 255 to 0 when the
             // second text leaves it out.
             EXPECT_EQ(cue.levels[0], 0);
             EXPECT_EQ(cue.levels[2], 128);
         }},
        {"patch entries", ASCII_DIALECT_STANDARD, "PATCH 1 12 3 50 7 7 100\n",
         [](const ShowObject& show, const AsciiImport&) {
             // After the first number come groups of three: channel, output, level. "12 3 50" puts
             // channel 12 on output 3, at index 2, with 50 percent as 128.
             EXPECT_EQ(show.patch[2].channel, 12);
             EXPECT_EQ(show.patch[2].maxLevel, 128);
             EXPECT_EQ(show.patch[6].channel, 7);
             EXPECT_EQ(show.patch[6].maxLevel, 255);
             // The leading 1 is not an output number, so output 1 stays without a channel.
             EXPECT_EQ(show.patch[0].channel, 0);
         }},
        {"manufacturer and console words", ASCII_DIALECT_STANDARD, "MANUFACTURER KELMARIN\nCONSOLE BREVANTOR\n",
         [](const ShowObject&, const AsciiImport& import) {
             // The second word is added after the first with four spaces between them.
             EXPECT_STREQ(import.sourceText, "KELMARIN    BREVANTOR");
         }},
    };
    for (const DialectCase& c : cases)
        for (bool crlf : {false, true}) {
            SetUp();
            // Stands before the trace is set, so it names the case in its own message.
            ASSERT_EQ(ImportBody(c.body, c.dialect, crlf), ASCII_RESULT_END_OF_DATA) << c.name << " crlf " << crlf;
            SCOPED_TRACE(std::string(c.name) + (crlf ? " (CR LF)" : " (LF)"));
            c.check(*m_show, *m_import);
            // The sum is checked in one go, as a clean run leaves each of the three marks at 0.
            EXPECT_EQ(m_import->cueFailed + m_import->groupFailed + m_import->submasterFailed, 0);
        }
}

// In the standard dialect a record that starts with $ is passed over together with the lines under
// it. If its CHAN 1/50 were taken as part of cue 1, channel 1 would fall from 255 to 128.
TEST_F(AsciiImportTest, ManufacturerBlocksChangeNothing)
{
    const char* blocks[] = {"$FOO 1\nCHAN 1/50\nDOWN 9\n", "$$FOO 1 2\n", "$MASTCONT 3 2\nCHAN 4/50\n"};
    const std::string base = "CUE 1\nCHAN 1/100\n";
    for (const char* block : blocks) {
        SetUp();
        ASSERT_EQ(ImportBody(base, ASCII_DIALECT_STANDARD), ASCII_RESULT_END_OF_DATA);
        // A copy and not a reference, because the next SetUp frees the show it comes from.
        const CueRecord plain = m_show->cues.load()[1];
        const int pages = m_show->subMasterPageCount;
        SetUp();
        ASSERT_EQ(ImportBody(base + block, ASCII_DIALECT_STANDARD), ASCII_RESULT_END_OF_DATA) << block;
        ASSERT_EQ(m_show->cueCount.load(), 2) << block;
        // Compares the whole record byte by byte, so a change in a field that is not named here is
        // found too.
        EXPECT_EQ(std::memcmp(&m_show->cues.load()[1], &plain, sizeof plain), 0) << block;
        EXPECT_EQ(m_show->subMasterPageCount, pages) << block;
        EXPECT_EQ(m_show->groupCount, 0) << block;
    }
}

// The text holds one record of each kind in every case; only the option bits differ. The counts
// include what an empty show already has: the head cue and two pages.
TEST_F(AsciiImportTest, OnlyTheChosenKindsReachTheShow)
{
    const std::string body = "CUE 1\nCHAN 1/50\nGROUP 1\nCHAN 1/50\nSUB 1\nCHAN 1/50\nPATCH 1 5 5 100\n";
    const struct {
        int options;
        int cues, groups, pages;
        bool patched;
    } cases[] = {
        {ASCII_IMPORT_PATCH, 1, 0, PAGE_BASE, true},
        {ASCII_IMPORT_CUES, 2, 0, PAGE_BASE, false},
        {ASCII_IMPORT_GROUPS | ASCII_IMPORT_SUBMASTERS, 1, 1, PAGE_BASE + 1, false},
    };
    for (const auto& c : cases) {
        SetUp();
        ASSERT_EQ(ImportBody(body, ASCII_DIALECT_STANDARD, true, c.options), ASCII_RESULT_END_OF_DATA);
        EXPECT_EQ(m_show->cueCount.load(), c.cues) << c.options;
        EXPECT_EQ(m_show->groupCount, c.groups) << c.options;
        EXPECT_EQ(m_show->subMasterPageCount, c.pages) << c.options;
        EXPECT_EQ(m_show->patch[4].channel, c.patched ? 5 : 0) << c.options;
        // A kind that was not asked for is left out without being marked as failed.
        EXPECT_EQ(m_import->cueFailed + m_import->groupFailed + m_import->submasterFailed, 0);
    }
}

// The comment lines and the cue lines are all counted, so the numbers in the messages must come
// out the same with LF and CR LF.
TEST_F(AsciiImportTest, ListsEachMessageWithTheLineAfterItsOwn)
{
    // Line 7 holds the bad level; the message carries the reader's count plus one.
    const std::string text = "IDENT 3:0\n! one\n! two\nCUE 1\nUP 2\n! six\nCHAN 1/300\nENDDATA\n";
    for (bool crlf : {false, true}) {
        SetUp();
        ASSERT_EQ(Import(text, ASCII_DIALECT_STANDARD, crlf), ASCII_RESULT_END_OF_DATA);
        const std::vector<std::string> messages = Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], "(000008)  0221 - W -  Invalid level");
        EXPECT_EQ(messages[1], "(000009)  1000 - I -  Data stream successfully processed - (ENDDATA)");
        // The newest message is the selected one, here the second, at index 1.
        EXPECT_EQ(m_import->selectedMessage, 1);
        // From the message number to the index of the raw line takes 2 off: one for the count
        // being a line ahead, one for indexes starting at 0. 8 gives 6, the seventh line.
        EXPECT_EQ(AsciiRawLineOfMessage(messages[0]), 6);
        ASSERT_EQ(m_import->rawLines.Count(), 8u);
        // The raw line is kept without its line end, so no CR is left on it in the CR LF run.
        EXPECT_EQ(m_import->rawLines.Line(6), "CHAN 1/300");
        EXPECT_EQ(m_import->lines, 8);
    }
}

// Covers three ways to end badly: text without ENDDATA gives STOP after its lines were read, while
// a file that does not exist and an empty file both give LOAD_FAILED.
TEST_F(AsciiImportTest, EndsWithAnErrorWhenTheTextStopsOrCannotBeLoaded)
{
    ASSERT_EQ(Import("IDENT 3:0\nCUE 1\nCHAN 1/50\n", ASCII_DIALECT_STANDARD), ASCII_RESULT_STOP);
    EXPECT_FALSE(Messages().empty());
    // Without ENDDATA the out times are left where the file gave them.
    EXPECT_EQ(m_import->lines, 3);

    // A new import, so the zero counts below cannot be mixed up with those of the first run.
    m_import = std::make_unique<AsciiImport>();
    const std::string missing = (m_folder.Root() / "none.ASC").string();
    BeginAsciiImport(*m_import, m_show.get(), "none", missing.c_str(), 0, ASCII_IMPORT_ALL);
    EXPECT_EQ(RunAsciiImport(*m_import), ASCII_IMPORT_LOAD_FAILED);
    EXPECT_EQ(m_import->lines, 0);
    EXPECT_EQ(m_import->messages.Count(), 0u);
    EXPECT_EQ(m_import->rawLines.Count(), 0u);
    EXPECT_EQ(Import("", ASCII_DIALECT_STANDARD), ASCII_IMPORT_LOAD_FAILED);
}

// More cues than the list can hold do not stop the run, which still ends as END_OF_DATA. cueFailed
// is what tells the caller that cues were left out.
TEST_F(AsciiImportTest, SetsTheCueFailureWhenTheCueListIsFull)
{
    std::string body;
    for (int i = 1; i <= 4100; ++i)
        body += "CUE " + std::to_string(i) + "\n";
    ASSERT_EQ(ImportBody(body, ASCII_DIALECT_STANDARD, true), ASCII_RESULT_END_OF_DATA);
    // The capacity counts cue 0 as well, so MAX_CUES - 1 cues from the text fit.
    EXPECT_EQ(m_show->cueCount.load(), MAX_CUES);
    EXPECT_EQ(m_import->cueFailed, 1);
    EXPECT_EQ(m_import->groupFailed, 0);
    EXPECT_EQ(m_import->submasterFailed, 0);
    // With cue 0 at the head, cue n lies at index n. The first cues are kept, and those that come
    // after the list is full are dropped.
    EXPECT_EQ(m_show->cues.load()[MAX_CUES - 1].number, static_cast<float>(MAX_CUES - 1));
}

// The guard's two calls record what they see: the cue count at each lock must equal the count at
// the unlock before it, or a cue was added outside the guard.
TEST_F(AsciiImportTest, HoldsTheTableGuardAroundEveryCueChange)
{
    struct Counts {
        int locks = 0, unlocks = 0, cuesSeenUnlocked = 0;
        const ShowObject* show = nullptr;
        // The head cue of the empty show, so the first lock has a count to compare with.
        int lastCount = 1;
    } counts;
    counts.show = m_show.get();
    const std::string path = (m_folder.Root() / "Guard.ASC").string();
    std::ofstream(path, std::ios::binary) << "IDENT 3:0\nCUE 1\nCUE 2\nCUE 1\nCHAN 1/50\nENDDATA\n";
    m_import = std::make_unique<AsciiImport>();
    BeginAsciiImport(*m_import, m_show.get(), "Guard", path.c_str(), 0, ASCII_IMPORT_ALL);
    // Set between Begin and Run, which the Import helper calls in one go; hence the steps are
    // written out here.
    m_import->guard.context = &counts;
    m_import->guard.lock = [](void* context) {
        // The comparison adds 1 for each lock that finds a changed count.
        auto& c = *static_cast<Counts*>(context);
        // The list never changed since the last unlock.
        c.cuesSeenUnlocked += c.show->cueCount.load() != c.lastCount;
        ++c.locks;
    };
    m_import->guard.unlock = [](void* context) {
        auto& c = *static_cast<Counts*>(context);
        c.lastCount = c.show->cueCount.load();
        ++c.unlocks;
    };
    ASSERT_EQ(RunAsciiImport(*m_import), ASCII_RESULT_END_OF_DATA);
    EXPECT_EQ(counts.locks, counts.unlocks);
    EXPECT_EQ(counts.locks, 4);  // three cue commits and the out-time shift
    EXPECT_EQ(counts.cuesSeenUnlocked, 0);
    // The counts go 1, 2, 3, 3: the repeated cue 1 takes the lock but replaces an entry.
    EXPECT_EQ(m_show->cueCount.load(), 3);
}

// The callbacks must bear a null import, and also fields that arrive with no record begun.
TEST_F(AsciiImportTest, CallbacksWithoutAnImportDoNothing)
{
    ImportAsciiBasicValue(nullptr, "X", ASCII_BASIC_CONSOLE);
    ImportAsciiPatchEntry(nullptr, 0, 1, 1, 255, ASCII_FIELD_PATCH);
    ImportAsciiCueField(nullptr, 0, 1.0f, 0, "", ASCII_FIELD_CUE_BEGIN);
    ImportAsciiSubmasterField(nullptr, 0, 1, 0, 0, "", ASCII_FIELD_SUB_BEGIN);
    ImportAsciiRawLine(nullptr, "x");
    ImportAsciiRecordBoundary(nullptr, 7);
    // The severity comes from the message number alone, so it is returned even when there is no
    // import to list the message in.
    EXPECT_EQ(ImportAsciiMessage(nullptr, 221), ASCII_RESULT_WARNING);
    // A submaster field before any submaster began has no slot to go to.
    AsciiImport import;
    BeginAsciiImport(import, m_show.get(), "x", "x", 0, ASCII_IMPORT_ALL);
    ImportAsciiSubmasterField(&import, 0, 0, 5, 0, "", ASCII_FIELD_SUB_SECOND);
    ImportAsciiSubmasterChannel(&import, 0, 0, 255, ASCII_FIELD_SUB_CHANNEL);
    // All three kinds are asked for with nothing pending, so no page or cue may appear.
    CommitImportedAsciiRecords(import, ASCII_PENDING_CUE | ASCII_PENDING_GROUP | ASCII_PENDING_SUBMASTER);
    EXPECT_EQ(m_show->subMasterPageCount, PAGE_BASE);
    EXPECT_EQ(m_show->cueCount.load(), 1);
}

// A single word is cut at 32 characters and the whole text at 127.
TEST_F(AsciiImportTest, KeepsTheSourceTextWithinItsField)
{
    AsciiImport import;
    BeginAsciiImport(import, m_show.get(), "x", "x", 0, ASCII_IMPORT_ALL);
    const std::string longWord(40, 'M');
    ImportAsciiBasicValue(&import, longWord.c_str(), ASCII_BASIC_MANUFACTURER);
    EXPECT_EQ(std::string(import.sourceText), std::string(32, 'M'));
    for (int i = 0; i < 20; ++i)
        ImportAsciiBasicValue(&import, "CONSOLE1", ASCII_BASIC_CONSOLE);
    // 32 characters and seven additions of 12 make 116; the eighth would reach 128, so only 11 of
    // its characters fit.
    EXPECT_EQ(std::strlen(import.sourceText), 127u);
    EXPECT_EQ(std::string(import.sourceText).substr(32, 12), "    CONSOLE1");
    ImportAsciiBasicValue(&import, "IDENTITY", ASCII_BASIC_IDENT);
    EXPECT_EQ(std::strlen(import.sourceText), 127u);
}

TEST(AsciiLineStore, KeepsLinesInOneText)
{
    AsciiLineStore store;
    store.Add("first");
    store.Add("");
    store.Add("third line");
    ASSERT_EQ(store.Count(), 3u);
    EXPECT_EQ(store.Line(0), "first");
    EXPECT_EQ(store.Line(1), "");
    EXPECT_EQ(store.Line(2), "third line");
    // An index past the end gives an empty line, just as a stored blank line does, so only Count
    // tells the two apart.
    EXPECT_EQ(store.Line(3), "");
    // 5 + 0 + 10 characters: the lines are stored without separators or terminators in the count.
    EXPECT_EQ(store.TextBytes(), 15u);
    store.Clear();
    EXPECT_EQ(store.Count(), 0u);
}

// At most seven digits are read and 2 is taken off: "(1234567890)" reads as 1234567 and gives
// 1234565. Reading stops at the first character that is no digit, so "(12a4567)" gives 12 - 2 =
// 10. The result -1 means there is no raw line.
TEST(AsciiRawLineOfMessage, ReadsTheNumberAfterTheParenthesis)
{
    const struct {
        const char* line;
        int64_t raw;
    } cases[] = {{"(000008)  0221 - W -  Invalid level", 6},
                 {"(000001)  0915 - W -  x", -1},
                 {"(1234567890)", 1234565},
                 {"", -1},
                 {"(12a4567)", 10},
                 {"no number", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(AsciiRawLineOfMessage(c.line), c.raw) << c.line;
}

// Cues 1, 2 and 2.5 with levels and times; channel 12 on output 3 at half, outputs 1..8 one to one.
void FillFixture(ShowObject& show)
{
    CueRecord* cues = show.cues.load();
    for (int i = 1; i < 4; ++i)
        std::memset(&cues[i], 0, sizeof cues[i]);
    // The file carries this time in cue 1's DOWN, so it tests the shift of out times in both
    // directions.
    cues[0].defaultOutTime = 25;
    cues[1].number = 1;
    cues[1].levels[2] = 255;
    // The last channel at the lowest level above 0, which a level rounded to whole percents could
    // lose.
    cues[1].levels[511] = 1;
    cues[1].defaultOutTime = 30;
    cues[1].defaultOutDelay = 10;
    cues[1].defaultInTime = 12;
    cues[2].number = 2;
    std::memset(cues[2].levels, 0x80, sizeof cues[2].levels);
    cues[2].defaultInTime = 5;
    cues[2].defaultInDelay = 900;
    cues[2].wait = 600;
    cues[2].defaultOutTime = 70;
    // 2.5 has an exact float value, so the comparison by equality after the round trip holds.
    cues[3].number = 2.5f;
    cues[3].levels[100] = 200;
    // No cue follows to carry this time, so it does not come back, and the comparison leaves it
    // out.
    cues[3].defaultOutTime = 99;
    show.cueCount.store(4);
    ClearPatch(show);
    for (int i = 0; i < 8; ++i) {
        show.patch[i].channel = static_cast<int16_t>(i + 1);
        show.patch[i].maxLevel = 255;
    }
    show.patch[2].channel = 12;
    show.patch[2].maxLevel = 128;
}

// Exports one source show in each dialect and imports it again. The source stays as it was
// throughout, while SetUp gives each dialect an empty show to import into.
TEST_F(AsciiImportTest, ReadsBackTheExportOfEachDialect)
{
    auto source = showfile_test::MakeEmptyShow();
    FillFixture(*source);
    for (int dialect = 0; dialect <= 2; ++dialect) {
        const std::string path = (m_folder.Root() / "Export.ASC").string();
        AsciiExporter exporter;
        ASSERT_EQ(RunAsciiExport(exporter, source.get(), path.c_str(), "Fixture", dialect, ASCII_EXPORT_ALL,
                                 LinkedCueforge()),
                  1)
            << dialect;
        SetUp();
        m_import = std::make_unique<AsciiImport>();
        BeginAsciiImport(*m_import, m_show.get(), "Export", path.c_str(), dialect, ASCII_IMPORT_ALL);
        ASSERT_EQ(RunAsciiImport(*m_import), ASCII_RESULT_END_OF_DATA) << dialect;
        const int count = source->cueCount.load();
        // Must hold before the loop, which indexes both lists by the same count.
        ASSERT_EQ(m_show->cueCount.load(), count) << dialect;
        for (int i = 0; i < count; ++i) {
            const CueRecord& a = source->cues.load()[i];
            const CueRecord& b = m_show->cues.load()[i];
            SCOPED_TRACE("dialect " + std::to_string(dialect) + " cue " + std::to_string(i));
            EXPECT_EQ(b.number, a.number);
            // Cue 0 is not written as a cue of its own; only its out time comes back, through cue
            // 1.
            if (i > 0) {
                EXPECT_EQ(std::memcmp(a.levels, b.levels, sizeof a.levels), 0);
                EXPECT_EQ(b.defaultInTime, a.defaultInTime);
                EXPECT_EQ(b.defaultInDelay, a.defaultInDelay);
                EXPECT_EQ(b.wait, a.wait);
            }
            if (i < count - 1) {
                EXPECT_EQ(b.defaultOutTime, a.defaultOutTime);
                EXPECT_EQ(b.defaultOutDelay, a.defaultOutDelay);
            }
        }
        for (int output = 0; output < 512; ++output) {
            EXPECT_EQ(m_show->patch[output].channel, source->patch[output].channel) << dialect << " " << output;
            // An output without a channel has no patch entry in the text, so its level cannot come
            // back.
            if (source->patch[output].channel > 0) {
                EXPECT_EQ(m_show->patch[output].maxLevel, source->patch[output].maxLevel) << dialect << " " << output;
            }
        }
    }
}

}  // namespace
