// "Show Info ..." as the operator uses it: a comment typed into the field (accents, typed by xdotool
// through the X server) and Close; Close without a change; the information of a show read from its
// file when one of its sections cannot be reached.
#include "console/showfile/dialogs/ShowInfoDialog.h"

#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "console/records/ConsoleMessages.h"
#include "console/showfile/dialogs/ShowDialogTestFixture.h"
#include "screenpack/FacepackIds.h"

namespace {

using namespace facepack;
using namespace showdialogs_test;

struct PostedMessage {
    ConsoleWindow window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};

// A function-local static, so the plain function RecordPost can reach it without a fixture. It
// outlives each test, which is why SetUp empties it.
std::vector<PostedMessage>& Posted()
{
    static std::vector<PostedMessage> posted;
    return posted;
}

// Stands in for the real message poster: it delivers nothing and keeps the arguments in order for
// the test to compare.
void RecordPost(ConsoleWindow window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    Posted().push_back({window, message, wParam, lParam});
}

// 40 characters, eight of them accented; its first 31 are what the show keeps.
const std::string kTypedComment = "Répétition générale au théâtre, été 2027";
// 31 characters up to and including the comma: 37 bytes in UTF-8, because six of them are
// accented, but 31 in the Windows-1252 of the identity.
const std::string kKeptComment = "Répétition générale au théâtre,";

class ShowInfo : public ShowDialogSite {
protected:
    void SetUp() override
    {
        ShowDialogSite::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so it has to
        // be tested here before its folders are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Read before RecordPost goes in, so that TearDown can put the earlier poster back.
        savedPoster = GetConsoleMessagePoster();
        Posted().clear();
        SetConsoleMessagePoster(RecordPost);
        ASSERT_EQ(WriteNewShowFile(*show, tree.Folders(), "Gala"), 1);
        SetCurrentShow("Gala");
        show->notifyWindow.store(&notifyTarget);
        // Set after the file has been written: "Avant" is in memory only, so a field that shows it
        // was filled from the show and not from the file.
        platform::CopyToField(show->identity.comment, sizeof show->identity.comment, "Avant");
        // The auto-save setting is 1 while its live copy starts at 0; a 1 in autoSaveArmed
        // therefore tells that the dialog armed it.
        site = {show.get(), &tree.Folders(), 1, &autoSaveArmed};
    }
    // The typing thread writes to typed through this, so it is joined before the fixture goes
    // away; destroying a joinable std::thread would also end the program. The 60 second timeout on
    // the command bounds the wait.
    void TearDown() override
    {
        SetConsoleMessagePoster(savedPoster);
        if (typist.joinable())
            typist.join();
        ShowDialogSite::TearDown();
    }

    std::string Label(CShowInfoDialog& dialog, int id) { return dialog.Control(id)->GetLabel().utf8_string(); }

    // Types text into the focused window through the X server, beside the modal loop.
    void TypeWithXdotool(const std::string& text)
    {
        // DoModal occupies the test's thread and has to handle the keystrokes as they arrive, so
        // the command runs on a thread of its own. The text is captured by value because the
        // thread outlives the call. It is put between single quotes for the shell and must not
        // contain one.
        typist = std::thread([this, text] {
            const std::string command = "timeout 60 xdotool type --delay 40 -- '" + text + "'";
            typed.store(std::system(command.c_str()) == 0 ? 1 : -1);
        });
    }

    std::unique_ptr<ShowObject> show = showfile_test::MakeEmptyShow();
    // Only the address matters: it serves as the window handle that the posted message is expected
    // to carry.
    int notifyTarget = 0;
    std::atomic<int32_t> autoSaveArmed{0};
    ShowInfoSite site;
    ConsoleMessagePoster savedPoster = nullptr;
    std::thread typist;
    // 0 while the command runs, 1 when it succeeded, -1 when it failed. Atomic because the typist
    // writes it while the modal loop reads it.
    std::atomic<int> typed{0};
};

TEST_F(ShowInfo, ACommentTypedForTheCurrentShowKeepsItsFirst31CharactersAndMarksTheShowChanged)
{
    // A cue not yet saved counts.
    show->cueCount.store(4);
    CShowInfoDialog dialog(screen, site, true);
    std::string cues, title, lastSave, fieldText;
    bool commentEnabled = false;
    Steps steps;
    // The labels are copied while the dialog is up and compared after DoModal has returned.
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   cues = Label(dialog, IDC_SHOW_INFO_CUES);
                   title = Label(dialog, IDC_SHOW_INFO_NAME);
                   lastSave = Label(dialog, IDC_SHOW_LAST_SAVE);
                   auto* field = dialog.Control<wxTextCtrl>(IDC_SHOW_INFO_COMMENT);
                   commentEnabled = field->IsEnabled();
                   field->SetFocus();
                   // With everything selected, the first key typed replaces "Avant" instead of
                   // adding to it.
                   field->SelectAll();
                   TypeWithXdotool(kTypedComment);
               });
    // The end of xdotool does not mean that the last keys have been handled, so the step also
    // waits for the whole text. All 40 characters must appear: the field itself does not cut, the
    // cut to 31 comes when the comment is stored.
    steps.Then(
        [&] {
            fieldText = dialog.Control<wxTextCtrl>(IDC_SHOW_INFO_COMMENT)->GetValue().utf8_string();
            return typed.load() != 0 && fieldText == kTypedComment;
        },
        [&] { Click(dialog.Control(ui::IDCANCEL)); });
    steps.Start(60000);
    EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
    EXPECT_EQ(typed.load(), 1);
    EXPECT_EQ(fieldText, kTypedComment);
    EXPECT_EQ(cues, "4");
    EXPECT_EQ(title, "Gala");
    EXPECT_FALSE(lastSave.empty());
    EXPECT_TRUE(commentEnabled);

    EXPECT_EQ(platform::Cp1252ToUtf8(show->identity.comment), kKeptComment);
    EXPECT_EQ(show->modified.load(), 1);
    EXPECT_EQ(autoSaveArmed.load(), 1);
    // Fatal on purpose: the lines below index the first message.
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(Posted()[0].window, &notifyTarget);
    EXPECT_EQ(Posted()[0].message, static_cast<uint32_t>(WM_CONSOLE_COMMAND));
    EXPECT_EQ(Posted()[0].wParam, static_cast<uint64_t>(CONSOLE_CMD_DATA_CHANGED));
    EXPECT_EQ(Posted()[0].lParam, DATA_CHANGED_MODIFIED);

    // The next save carries it: 31 bytes and a zero at the identity's comment, read from the bytes.
    ASSERT_EQ(WriteShowFile(*show, tree.Folders()), 1);
    const std::vector<uint8_t> bytes = showfile_test::ReadBytes(tree.Shows() / "Gala.bvw");
    const std::size_t identity = 64 + 64;  // BEGIN's header, then the identity's
    ShowSectionHeader header;
    // Makes sure the whole identity is there before the reads at fixed offsets.
    ASSERT_GE(bytes.size(), identity + sizeof(SysIdent));
    std::memcpy(&header, bytes.data() + 64, sizeof header);
    ASSERT_STREQ(header.name, "SysIdent");
    // The comment starts at byte 128 + 292 = 420 of the file, its 31 characters end at byte 450
    // and the zero is byte 451.
    const char* comment = reinterpret_cast<const char*>(bytes.data() + identity + 292);
    EXPECT_EQ(std::string(comment, 31), platform::Utf8ToCp1252(kKeptComment));
    EXPECT_TRUE(std::all_of(comment + 31, comment + 32, [](char c) { return c == 0; }));
}

TEST_F(ShowInfo, CloseWithoutAChangeLeavesTheShowUnmodified)
{
    CShowInfoDialog dialog(screen, site, true);
    std::string comment;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   comment = dialog.Control<wxTextCtrl>(IDC_SHOW_INFO_COMMENT)->GetValue().utf8_string();
                   Click(dialog.Control(ui::IDCANCEL));
               });
    steps.Start(30000);
    EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
    EXPECT_EQ(steps.Done(), 1u);
    EXPECT_EQ(comment, "Avant");
    EXPECT_STREQ(show->identity.comment, "Avant");
    EXPECT_EQ(show->modified.load(), 0);
    EXPECT_EQ(autoSaveArmed.load(), 0);
    EXPECT_TRUE(Posted().empty());
}

// Damages one section header in an otherwise good file and expects just the count that depends on
// it to stay unread.
TEST_F(ShowInfo, AShowFileWhoseSubmasterSectionCannotBeReachedLeavesSubPagesAtItsTemplateText)
{
    WriteShow("Tournee");
    const std::filesystem::path path = tree.Shows() / "Tournee.bvw";
    std::vector<uint8_t> bytes = showfile_test::ReadBytes(path);
    // The "SubMasters" header: behind BEGIN, the identity and the eight sections after it.
    std::size_t at = 0;
    // Sections lie end to end, so each step skips a header and the payload length it gives. The
    // header is copied out because the bytes at that offset need not be aligned for it.
    for (ShowSectionIndex index : ShowFileSectionOrder) {
        ShowSectionHeader header;
        std::memcpy(&header, bytes.data() + at, sizeof header);
        if (index == SECTION_SUBMASTERS)
            break;
        at += sizeof header + header.payloadLength;
    }
    // Eleven bytes are the ten letters and their terminating zero; this confirms the walk ended on
    // the right header before it is damaged.
    ASSERT_EQ(std::memcmp(bytes.data() + at, "SubMasters", 11), 0);
    // One letter changes case and no length changes, so the walk over the other sections still
    // works while the name no longer matches.
    bytes[at] = 's';
    showfile_test::WriteBytes(path, bytes);

    CShowInfoDialog dialog(screen, site, false, "Tournee");
    std::map<int, std::string> labels;
    // Starts as true, so that the false expected below can only come from the control.
    bool commentEnabled = true;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   for (int id : {IDC_SHOW_INFO_NAME, IDC_SHOW_CREATED, IDC_SHOW_MODIFIED, IDC_SHOW_LAST_ACCESS,
                                  IDC_SHOW_LAST_SAVE, IDC_SHOW_INFO_CUES, IDC_SHOW_INFO_GROUPS, IDC_SHOW_INFO_SUB_PAGES,
                                  IDC_SHOW_INFO_EFFECTS})
                       labels[id] = Label(dialog, id);
                   commentEnabled = dialog.Control(IDC_SHOW_INFO_COMMENT)->IsEnabled();
                   Press(WXK_ESCAPE);
               });
    steps.Start(30000);
    EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
    EXPECT_EQ(labels[IDC_SHOW_INFO_NAME], "Tournee");
    // The times depend on when the test runs, so only a fixed piece of their text is looked for.
    for (int id : {IDC_SHOW_CREATED, IDC_SHOW_MODIFIED, IDC_SHOW_LAST_ACCESS, IDC_SHOW_LAST_SAVE})
        EXPECT_NE(labels[id].find("  @  "), std::string::npos) << id;
    EXPECT_EQ(labels[IDC_SHOW_INFO_CUES], "1");
    EXPECT_EQ(labels[IDC_SHOW_INFO_GROUPS], "0");
    EXPECT_EQ(labels[IDC_SHOW_INFO_SUB_PAGES], "-");
    EXPECT_EQ(labels[IDC_SHOW_INFO_EFFECTS], "0");
    EXPECT_FALSE(commentEnabled);
    // Another show's information changes nothing of the current show.
    EXPECT_EQ(show->modified.load(), 0);
    EXPECT_TRUE(Posted().empty());
}

// Repeats whole strings because "é" is two bytes in UTF-8 and does not fit the single char that
// std::string's fill constructor takes.
std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(ShowComment, TheFieldIsCutTo31Windows1252CharactersNeverInsideACharacter)
{
    struct Row {
        const char* name;
        std::string field;
        std::string kept;  // UTF-8
    };
    // The limit counts Windows-1252 characters: 32 "é" are 64 bytes in UTF-8 and keep 31
    // characters. In the last row 30 "a" leave room for one more, so "é" stays whole and "èà"
    // goes; a cut after 31 UTF-8 bytes would have split the "é".
    const Row rows[] = {
        {"Empty", "", ""},
        {"Short", "Gala", "Gala"},
        {"ThirtyOneAccented", Repeat("é", 31), Repeat("é", 31)},
        {"ThirtyTwoAccented", Repeat("é", 32), Repeat("é", 31)},
        {"Forty", kTypedComment, kKeptComment},
        {"AccentAtTheCut", std::string(30, 'a') + "éèà", std::string(30, 'a') + "é"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string kept = ShowCommentFromField(row.field);
        EXPECT_LE(kept.size(), SHOW_COMMENT_MAX_CHARS);
        EXPECT_EQ(platform::Cp1252ToUtf8(kept), row.kept);
    }
}

}  // namespace
