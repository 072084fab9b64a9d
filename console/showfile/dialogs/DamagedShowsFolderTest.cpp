// A shows folder holds files from disks, other consoles and archives. Every reader the shows manager
// and the show information read a folder with goes over a folder of damaged shows here: each gives
// its failure result with its output as it was, changes no byte it may not, and never reads past
// what the file holds (this test also runs under AddressSanitizer and UndefinedBehaviorSanitizer:
// scripts/sanitizer-check address).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "console/showfile/ShowFileCounters.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/dialogs/ShowDialog.h"
#include "console/showfile/dialogs/ShowManagerFiles.h"
#include "console/showfile/testsupport/FullShow.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/showfile/testsupport/SmallShow.h"

namespace {

using namespace showfile_test;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
constexpr SystemTime LATER{2027, 1, 5, 2, 21, 10, 5, 0};

struct SectionPlace {
    std::size_t header = 0;
    std::size_t payload = 0;
};

SectionPlace PlaceOf(const Bytes& bytes, ShowSectionIndex index)
{
    std::size_t offset = 0;
    for (ShowSectionIndex current : ShowFileSectionOrder) {
        ShowSectionHeader header;
        std::memcpy(&header, bytes.data() + offset, sizeof header);
        if (current == index)
            return {offset, offset + sizeof header};
        offset += sizeof header + header.payloadLength;
    }
    ADD_FAILURE() << "no section " << index;
    return {};
}

void PutU32(Bytes& bytes, std::size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

struct Damage {
    const char* name;  // the show's name in the folder
    std::function<void(Bytes&)> apply;
};

// Whether a text field holds its end inside itself.
template <std::size_t N> bool EndsInside(const char (&field)[N])
{
    return std::memchr(field, 0, N) != nullptr;
}

// The only bytes a stamp of the identity may change: its payload.
bool DiffersOnlyInsideTheIdentity(const Bytes& before, const Bytes& after, std::size_t identity)
{
    if (before.size() != after.size())
        return false;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i] && (i < identity || i >= identity + sizeof(SysIdent)))
            return false;
    return true;
}

std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class DamagedShowsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetShowClock(FixedClock);
        ASSERT_EQ(WriteNewShowFile(*m_show, m_tree.Folders(), "Good"), 1);
        FillSmallShow(*m_show);
        SetText(m_show->identity.comment, "Premiere");
        ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
        m_good = ReadBytes(m_tree.Shows() / "Good.bvw");
        m_identity = PlaceOf(m_good, SECTION_SYS_IDENT).payload;

        const std::size_t begin = 0;
        const std::size_t identityHeader = PlaceOf(m_good, SECTION_SYS_IDENT).header;
        const std::size_t cues = PlaceOf(m_good, SECTION_CUES).header;
        const std::size_t groups = PlaceOf(m_good, SECTION_GROUPS).payload;
        const std::size_t subPages = PlaceOf(m_good, SECTION_SUBMASTERS).payload;
        const std::size_t effects = PlaceOf(m_good, SECTION_EFFECTS).payload;
        const std::size_t identity = m_identity;
        auto cut = [](std::size_t at) { return [at](Bytes& b) { b.resize(std::min(at, b.size())); }; };
        auto fill = [identity](std::size_t offset, std::size_t length, uint8_t value) {
            return [=](Bytes& b) { std::memset(b.data() + identity + offset, value, length); };
        };
        m_damages = {
            {"CutInBegin", cut(begin + 1)},
            {"CutBeforeBeginEnds", cut(begin + sizeof(ShowSectionHeader) - 1)},
            {"CutInIdentityHeader", cut(identityHeader + 20)},
            {"CutInIdentityLength", cut(identityHeader + 34)},
            {"CutAtIdentity", cut(identity)},
            {"CutInIdentityName", cut(identity + 30)},
            {"CutInIdentityDates", cut(identity + 340)},
            {"CutInCuesHeader", cut(cues + 10)},
            {"CutInCueCount", cut(cues + sizeof(ShowSectionHeader) + 2)},
            {"CutInGroupCount", cut(groups + 1)},
            {"CutHalfway", cut(m_good.size() / 2)},
            {"CutLastByte", cut(m_good.size() - 1)},
            {"CuesOverCapacity", [cues](Bytes& b) { PutU32(b, cues + sizeof(ShowSectionHeader), MAX_CUES + 1); }},
            {"GroupsOverCapacity", [groups](Bytes& b) { PutU32(b, groups, MAX_GROUPS + 1); }},
            {"SubPagesOverCapacity", [subPages](Bytes& b) { PutU32(b, subPages, 0xFFFFFFFF); }},
            {"EffectsOverCapacity", [effects](Bytes& b) { PutU32(b, effects, MAX_EFFECTS + 1); }},
            {"IdentityLengthHuge", [identityHeader](Bytes& b) { PutU32(b, identityHeader + 32, 0x7FFFFFFF); }},
            {"IdentityLengthShort", [identityHeader](Bytes& b) { PutU32(b, identityHeader + 32, 100); }},
            // Texts without their end (ident, version, name, comment), in the console's letters and in
            // bytes that are no UTF-8.
            {"TextsUnterminated",
             [fill](Bytes& b) {
                 fill(16, 8, 'V')(b);
                 fill(24, 262, 'N')(b);
                 fill(292, 32, 'C')(b);
             }},
            {"TextsHighBytes",
             [fill](Bytes& b) {
                 fill(16, 8, 0xC3)(b);
                 fill(24, 262, 0xFF)(b);
                 fill(292, 32, 0xE9)(b);
             }},
            {"IdentUnterminated", fill(0, 16, 'B')},
            // The three dates with every field out of range.
            {"DatesOutOfRange", fill(324, 48, 0xFF)},
            {"Empty", [](Bytes& b) { b.clear(); }},
        };
        for (const Damage& damage : m_damages) {
            Bytes bytes = m_good;
            damage.apply(bytes);
            WriteBytes(ShowFile(damage.name), bytes);
        }
        fs::create_directory(ShowFile("Folder"));
        fs::create_directories(m_tree.Root() / "Export");
    }
    void TearDown() override { SetShowClock(nullptr); }

    fs::path ShowFile(const std::string& name) const { return m_tree.Shows() / (name + ".bvw"); }
    std::string ShowPath(const std::string& name)
    {
        return ShowFilePathOf(FieldView(m_tree.Folders().showsFolder, SETUP_PATH_SIZE), name);
    }

    TempFolderTree m_tree;
    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
    Bytes m_good;
    std::size_t m_identity = 0;
    std::vector<Damage> m_damages;
};

// The list of the shows folder holds every damaged file and never the folder named like a show.
TEST_F(DamagedShowsFolder, TheListHoldsEveryFileAndNoFolder)
{
    std::set<std::string> expected{"Good"};
    for (const Damage& damage : m_damages)
        expected.insert(damage.name);
    const std::vector<std::string> titles = ListShowFiles(m_tree.Folders().showsFolder);
    EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()), expected);
    EXPECT_TRUE(FindEntryIgnoringCase(m_tree.Shows().string(), "folder.bvw", true).empty());
    EXPECT_EQ(FindEntryIgnoringCase(m_tree.Shows().string(), "empty.bvw", true), "Empty.bvw");
    EXPECT_EQ(ShowFileLastWrite(ShowPath("Folder")), -1);
}

// The counts, the identity and its texts and dates as the show information shows them: a refusal
// leaves its output as it was, an identity read shows only texts ending inside their fields, and
// the identity writer changes nothing of a file it refuses and only the identity of one it takes.
TEST_F(DamagedShowsFolder, TheReadersRefuseOrReadWithinTheFile)
{
    std::vector<std::string> names{"Good", "Folder", "Missing"};
    for (const Damage& damage : m_damages)
        names.push_back(damage.name);
    int refusedIdentities = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = ShowPath(name);
        ASSERT_FALSE(path.empty());
        const bool regular = fs::is_regular_file(ShowFile(name));
        const Bytes before = regular ? ReadBytes(ShowFile(name)) : Bytes{};
        EXPECT_EQ(ShowFileLastWrite(path) >= 0, regular);

        for (auto reader :
             {ReadShowFileCueCount, ReadShowFileGroupCount, ReadShowFileSubPageCount, ReadShowFileEffectCount}) {
            uint32_t count = UNTOUCHED;
            const int result = reader(*m_show, path.c_str(), &count);
            EXPECT_TRUE(result == 0 || result == 1);
            if (result != 1)
                EXPECT_EQ(count, UNTOUCHED) << "a refusal changed its output";
        }

        SysIdent identity;
        std::memset(&identity, 0x5A, sizeof identity);
        const int read = ReadShowFileSysIdent(*m_show, path.c_str(), &identity);
        if (read != 1) {
            ++refusedIdentities;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&identity);
            EXPECT_TRUE(std::all_of(bytes, bytes + sizeof identity, [](uint8_t b) { return b == 0x5A; }));
        } else {
            TerminateSysIdentTexts(identity);
            EXPECT_TRUE(EndsInside(identity.ident) && EndsInside(identity.versionText) &&
                        EndsInside(identity.showName) && EndsInside(identity.comment));
            EXPECT_LE(platform::Cp1252ToUtf8(identity.showName).size(), 2 * sizeof identity.showName);
            for (const SystemTime* time : {&identity.created, &identity.lastModified, &identity.lastUsed}) {
                const std::string text = ShowDialogDateText(*time);
                if (name == "DatesOutOfRange")
                    EXPECT_EQ(text, "");
                else
                    EXPECT_FALSE(text.empty());
            }
            EXPECT_FALSE(ShowDialogDateText(ShowFileLastWrite(path)).empty());
        }

        SysIdent stamped{};
        SetText(stamped.showName, name);
        const int written = WriteShowFileSysIdent(*m_show, path.c_str(), &stamped);
        if (regular) {
            const Bytes after = ReadBytes(ShowFile(name));
            if (written == 1)
                EXPECT_TRUE(DiffersOnlyInsideTheIdentity(before, after, m_identity));
            else
                EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(written, 0);
        }
    }
    EXPECT_GE(refusedIdentities, 10);
    EXPECT_FALSE(fs::exists(ShowFile("Missing")));
}

// Copy As, Export and Rename of a damaged show: a failure leaves the folders as they were, a
// success copies or renames the file whole, with only its identity stamped.
TEST_F(DamagedShowsFolder, TheManagersFileCommandsLoseNothing)
{
    const fs::path exportFolder = m_tree.Root() / "Export";
    std::vector<std::string> names{"Folder", "Missing"};
    for (const Damage& damage : m_damages)
        names.push_back(damage.name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const bool regular = fs::is_regular_file(ShowFile(name));
        const Bytes before = regular ? ReadBytes(ShowFile(name)) : Bytes{};
        const std::set<std::string> shows = Entries(m_tree.Shows());

        const std::string copyName = "Copy" + name;
        const ShowFileResult copied = CopyShowFileAs(*m_show, m_tree.Folders(), name, copyName, LATER);
        if (copied == ShowFileResult::DONE) {
            EXPECT_TRUE(DiffersOnlyInsideTheIdentity(before, ReadBytes(ShowFile(copyName)), m_identity));
            fs::remove(ShowFile(copyName));
        } else {
            EXPECT_EQ(Entries(m_tree.Shows()), shows);
        }
        if (regular)
            EXPECT_EQ(ReadBytes(ShowFile(name)), before);

        const ShowFileResult exported = ExportShowFile(m_tree.Folders(), name, exportFolder.string());
        if (exported == ShowFileResult::DONE)
            EXPECT_EQ(ReadBytes(exportFolder / (name + ".bvw")), before);
        else
            EXPECT_FALSE(fs::exists(exportFolder / (name + ".bvw")));

        const std::string newName = "Moved" + name;
        const ShowFileResult renamed = RenameShowFile(*m_show, m_tree.Folders(), name, newName, LATER);
        if (!regular) {
            EXPECT_NE(renamed, ShowFileResult::DONE);
            EXPECT_EQ(Entries(m_tree.Shows()), shows);
            continue;
        }
        // Exactly one of the two names holds the show afterwards, whole.
        EXPECT_NE(fs::exists(ShowFile(name)), fs::exists(ShowFile(newName)));
        const Bytes after = ReadBytes(fs::exists(ShowFile(newName)) ? ShowFile(newName) : ShowFile(name));
        if (renamed == ShowFileResult::DONE)
            EXPECT_TRUE(DiffersOnlyInsideTheIdentity(before, after, m_identity));
        else
            EXPECT_EQ(after, before);
    }
}

}  // namespace
