/*
 * Checks the registry store against real files on disk: typed round trips, name folding, key
 * trees, refusals, damage and writers killed part-way. One group feeds hand-made text straight to
 * the parser, while the fixture's tests go through the store's static calls and then look at the
 * file or folder itself. The store paths, their environment variables and the machine-write switch
 * are shared by the whole process, so the fixture resets files and switch before each test. A test
 * that changes a variable or the umask puts it back itself.
 */
#include "platform/RegistryStore.h"

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/LastError.h"
#include "platform/PlatformTestSupport.h"
#include "platform/Process.h"
#include "platform/Timer.h"

namespace platform {
namespace {

using test::PeerProgram;

const std::string KEY = "Software\\Kelmarin\\Brevantor\\CurrentVersion";

// Gives each test a user store holding just KEY and its parents, and no machine store.
class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The results are ignored because the files need not exist yet. HivePath is asked for the
        // path instead of repeating it here, so the files removed are those the store will use.
        unlink(RegistryStore::HivePath(RegHive::CurrentUser).c_str());
        unlink(RegistryStore::HivePath(RegHive::LocalMachine).c_str());
        // The switch outlives a test: one that stopped at a failed ASSERT after turning it on
        // would otherwise let the next test write to the machine part.
        RegistryStore::AllowMachineWrites(false);
        // WriteValue never creates a key, so without this step the tests' first writes would end
        // in NoKey.
        ASSERT_EQ(RegistryStore::CreateKey(RegHive::CurrentUser, KEY), RegResult::Ok);
    }
    static RegResult Read(const std::string& name, RegValue& v)
    {
        return RegistryStore::ReadValue(RegHive::CurrentUser, KEY, name, v);
    }
};

// A store text as a hand could make it: the header, the lines, and an end line with their hash.
std::string HandMadeStore(const std::string& lines)
{
    // The header is part of the hashed text and the end line is not. The hash is 64-bit FNV-1a:
    // xor the byte in, then multiply, wrapping at 64 bits. Reading the text as unsigned char keeps
    // bytes above 0x7F from being sign-extended into the upper bits.
    const std::string text = "brevantor-registry 1\n" + lines;
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : text)
        hash = (hash ^ byte) * 0x100000001b3ull;
    // The end line needs 22 bytes: "end " is 4, the zero-padded hash 16, then the newline and the
    // terminator.
    char end[32];
    std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(hash));
    return text + end;
}

// A hand-made store that names a value twice in one key is refused as damaged: the store would
// read the first and, once that was deleted, bring the second back.
TEST(RegistryStoreText, AValueNamedTwiceInOneKeyIsRefused)
{
    const struct {
        const char* what;
        const char* lines;
        const char* refusal;  // null: accepted
    } rows[] = {
        {"one name, two lines", "key K\nvalue Port dword 1\nvalue Port dword 2\n", "line 4"},
        {"names alike but for case", "key K\nvalue Port dword 1\nvalue PORT dword 2\n", "line 4"},
        {"accented names alike but for case", "key K\nvalue %C9t%E9 dword 1\nvalue %E9T%C9 dword 2\n", "line 4"},
        {"one key given twice", "key K\nvalue Port dword 1\nkey k%5C\nvalue port dword 2\n", "line 5"},
        {"the name in two keys", "key K\nvalue Port dword 1\nkey K%5CL\nvalue Port dword 2\n", nullptr},
        {"two names", "key K\nvalue Port dword 1\nvalue Ports dword 2\n", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<RegStoreKey> keys;
        std::string why;
        EXPECT_EQ(ParseRegistryText(HandMadeStore(row.lines), keys, why), row.refusal == nullptr) << why;
        if (row.refusal) {
            EXPECT_EQ(why, std::string(row.refusal) + ": value named twice in its key");
        }
    }
}

TEST_F(RegistryStoreTest, EachTypeReadsBackAsWritten)
{
    // The rows cover the edges of each type: empty text, zero bytes, a percent sign, a space and a
    // newline that the line format must escape, and the largest dword. "end" stands in a literal
    // of its own because a hex escape takes every hex digit after it and would swallow the "e"
    // following \xFF.
    const struct {
        const char* name;
        RegValue value;
    } rows[] = {
        {"InstallDir", RegValue::FromString("/opt/brevantor")},
        {"Empty", RegValue::FromString("")},
        {"Odd text", RegValue::FromString("a%b c\n\xE9\xFF"
                                          "end")},
        {"DocPath", RegValue::FromString("%HOME%/Brevantor", RegType::ExpandString)},
        {"StartOptions", RegValue::FromDword(0x101)},
        {"MaxDword", RegValue::FromDword(0xFFFFFFFFu)},
        {"MainIntrfPos", RegValue::FromBinary({0, 1, 0x7F, 0x80, 0xFF})},
        {"NoBytes", RegValue::FromBinary({})},
    };
    // All rows are written before the first is read, so a write that spoils an earlier value shows
    // up too.
    for (const auto& row : rows)
        ASSERT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, KEY, row.name, row.value), RegResult::Ok);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RegValue got;
        ASSERT_EQ(Read(row.name, got), RegResult::Ok);
        EXPECT_EQ(got.type, row.value.type);
        EXPECT_EQ(got.data, row.value.data);
    }
    // The key began empty, so the count must match the rows exactly; a higher one would mean a
    // value stored twice, a lower one a value lost.
    EXPECT_EQ(RegistryStore::ListValues(RegHive::CurrentUser, KEY).size(), std::size(rows));
}

TEST_F(RegistryStoreTest, KeysAndValueNamesCompareWithoutCase)
{
    ASSERT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, KEY, "GlobalScreenSize", RegValue::FromDword(2)),
              RegResult::Ok);
    // Both key and name are spelled differently from the first write, yet this must replace the 2
    // with 3 instead of adding a second value.
    ASSERT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, "SOFTWARE\\kelmarin\\BREVANTOR\\currentversion",
                                        "globalscreensize", RegValue::FromDword(3)),
              RegResult::Ok);
    RegValue v;
    ASSERT_EQ(Read("GLOBALSCREENSIZE", v), RegResult::Ok);
    EXPECT_EQ(v.AsDword(), 3u);
    EXPECT_EQ(RegistryStore::ListValues(RegHive::CurrentUser, KEY),
              std::vector<std::string>{"GlobalScreenSize"});  // the first spelling stays
}

TEST_F(RegistryStoreTest, AWriteToAMissingKeyFailsAndCreatesNothing)
{
    const std::string missing = "Software\\Kelmarin\\Other";
    EXPECT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, missing, "X", RegValue::FromDword(1)), RegResult::NoKey);
    EXPECT_FALSE(RegistryStore::KeyExists(RegHive::CurrentUser, missing));
    RegValue v;
    EXPECT_EQ(RegistryStore::ReadValue(RegHive::CurrentUser, missing, "X", v), RegResult::NoKey);
    // The same name under a key that does exist gives NoValue, so callers can tell a missing key
    // from a missing value.
    EXPECT_EQ(Read("X", v), RegResult::NoValue);
}

TEST_F(RegistryStoreTest, CreatingAKeyCreatesItsParents)
{
    EXPECT_TRUE(RegistryStore::KeyExists(RegHive::CurrentUser, "Software\\Kelmarin"));
    EXPECT_TRUE(RegistryStore::KeyExists(RegHive::CurrentUser, "Software"));
    // A trailing separator names the same key.
    EXPECT_TRUE(RegistryStore::KeyExists(RegHive::CurrentUser, KEY + "\\"));
}

TEST_F(RegistryStoreTest, DeletingAKeyTakesItsSubkeysButNotItsNeighbours)
{
    ASSERT_EQ(RegistryStore::CreateKey(RegHive::CurrentUser, KEY + "\\Sub\\Deeper"), RegResult::Ok);
    // This key's path begins with the same characters as KEY but is not below it. Deleting by bare
    // prefix, without requiring a backslash after KEY, would take it along.
    ASSERT_EQ(RegistryStore::CreateKey(RegHive::CurrentUser, KEY + "X"), RegResult::Ok);
    ASSERT_EQ(RegistryStore::DeleteKey(RegHive::CurrentUser, KEY), RegResult::Ok);
    EXPECT_FALSE(RegistryStore::KeyExists(RegHive::CurrentUser, KEY));
    EXPECT_FALSE(RegistryStore::KeyExists(RegHive::CurrentUser, KEY + "\\Sub\\Deeper"));
    EXPECT_TRUE(RegistryStore::KeyExists(RegHive::CurrentUser, KEY + "X"));
    EXPECT_EQ(RegistryStore::DeleteKey(RegHive::CurrentUser, KEY), RegResult::NoKey);
}

TEST_F(RegistryStoreTest, DeletingAValueLeavesTheOthers)
{
    RegistryStore::WriteValue(RegHive::CurrentUser, KEY, "A", RegValue::FromDword(1));
    RegistryStore::WriteValue(RegHive::CurrentUser, KEY, "B", RegValue::FromDword(2));
    // Lower case deletes the value written as "A". The repeat must then find nothing, which shows
    // that no second entry was left behind.
    EXPECT_EQ(RegistryStore::DeleteValue(RegHive::CurrentUser, KEY, "a"), RegResult::Ok);
    EXPECT_EQ(RegistryStore::DeleteValue(RegHive::CurrentUser, KEY, "a"), RegResult::NoValue);
    EXPECT_EQ(RegistryStore::ListValues(RegHive::CurrentUser, KEY), std::vector<std::string>{"B"});
}

TEST_F(RegistryStoreTest, MachineWritesAreRefusedUnlessAllowed)
{
    EXPECT_EQ(RegistryStore::CreateKey(RegHive::LocalMachine, KEY), RegResult::AccessDenied);
    RegistryStore::AllowMachineWrites(true);
    EXPECT_EQ(RegistryStore::CreateKey(RegHive::LocalMachine, KEY), RegResult::Ok);
    EXPECT_EQ(RegistryStore::WriteValue(RegHive::LocalMachine, KEY, "Path", RegValue::FromString("/opt")),
              RegResult::Ok);
    // Turned off before the read on purpose: reading the machine part must work without write
    // permission.
    RegistryStore::AllowMachineWrites(false);
    RegValue v;
    EXPECT_EQ(RegistryStore::ReadValue(RegHive::LocalMachine, KEY, "Path", v), RegResult::Ok);
    EXPECT_EQ(v.AsString(), "/opt");
}

TEST_F(RegistryStoreTest, HivesWithoutAFileHaveNoKeys)
{
    // Even the root, the empty path, is absent in these hives, and creating a key gives NoKey
    // rather than AccessDenied.
    for (RegHive hive : {RegHive::ClassesRoot, RegHive::Users, RegHive::CurrentConfig}) {
        EXPECT_FALSE(RegistryStore::KeyExists(hive, ""));
        EXPECT_EQ(RegistryStore::CreateKey(hive, KEY), RegResult::NoKey);
    }
}

TEST_F(RegistryStoreTest, ADamagedStoreIsReportedAndLeftAsItIs)
{
    ASSERT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, KEY, "A", RegValue::FromDword(1)), RegResult::Ok);
    const std::string path = RegistryStore::HivePath(RegHive::CurrentUser);
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadWholeFile(path, good));
    // Half the file has lost its end line. The changed byte is the digit six characters into
    // "dword 1", so the line still reads as a proper value and only the hash can betray it. The
    // noise is built with an explicit length because its first byte is zero, where a plain C
    // string would end.
    const struct {
        const char* name;
        std::string text;
    } damages[] = {
        {"cut short", std::string(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"one byte changed",
         [&] {
             std::string t(good.begin(), good.end());
             t[t.find("dword 1") + 6] = '2';
             return t;
         }()},
        {"foreign file", "[HKEY_CURRENT_USER]\n"},
        {"binary noise", std::string("\x00\xFF\x13\n", 4)},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(WriteFileAtomically(path, d.text.data(), d.text.size()));
        RegValue v;
        EXPECT_EQ(Read("A", v), RegResult::IoError);
        // The write must fail as well: it rewrites the whole file, so going ahead would replace
        // whatever could still be rescued by hand.
        EXPECT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, KEY, "A", RegValue::FromDword(5)),
                  RegResult::IoError);
        std::vector<uint8_t> after;
        ASSERT_TRUE(ReadWholeFile(path, after));
        EXPECT_EQ(std::string(after.begin(), after.end()), d.text) << "a damaged store was overwritten";
    }
}

TEST_F(RegistryStoreTest, ADwordValueMustHoldFourBytes)
{
    // Filled in by hand, since FromDword takes a 32-bit number and so gives no way to ask for two
    // bytes.
    RegValue bad;
    bad.type = RegType::Dword;
    bad.data = {1, 2};
    EXPECT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, KEY, "Bad", bad), RegResult::IoError);
}

TEST_F(RegistryStoreTest, WritersKilledWithSigkillNeverLeaveADamagedStore)
{
    // Bounded: at least ten kills, then more at varying points of a write for up to 1.5 s.
    const uint64_t start = MonotonicMicros();
    int kills = 0;
    // Five rounds of two writers guarantee the ten kills even on a slow machine. After that the
    // loop ends at 1.5 s or at 60 rounds, whichever comes first.
    for (int round = 0; round < 60 && (round < 5 || MonotonicMicros() - start < 1'500'000); ++round) {
        ChildProcess writers[2];
        for (ChildProcess& w : writers)
            ASSERT_TRUE(w.Spawn({PeerProgram(), "reg-writer"}));
        // The wait moves the kill to another point of a write each round: 2000 µs in round 0, 3777
        // in round 1, 16216 in round 8, then wrapping to 2993 in round 9. It always stays below 17
        // ms.
        SleepMicros(static_cast<uint64_t>(2000 + (round * 1777) % 15000));
        for (ChildProcess& w : writers) {
            w.Kill(SIGKILL);
            ASSERT_TRUE(w.Wait(10000));
            // 128 + 9 = 137 means the signal ended the writer. Any other code means it had stopped
            // before the kill, and the round would prove nothing.
            ASSERT_EQ(w.ExitCode(), 128 + SIGKILL) << "a writer failed on its own";
            ++kills;
        }
        RegValue v;
        // NoValue is accepted because the kill may come before a first Counter was stored; IoError
        // would mean a damaged file.
        RegResult r = Read("Counter", v);
        ASSERT_TRUE(r == RegResult::Ok || r == RegResult::NoValue) << "store damaged after round " << round;
        // Shows that the store can still be written: the kernel drops a dead process's flock, so
        // no killed writer keeps others out. The last of these writes is also the one that must
        // have cleared the temporary files counted below.
        ASSERT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, KEY, "Probe", RegValue::FromDword(round)),
                  RegResult::Ok);
    }
    EXPECT_GE(kills, 10);
    // The temporary files of killed writers are cleared by the next write.
    const std::string store = RegistryStore::HivePath(RegHive::CurrentUser);
    const std::string folder = store.substr(0, store.rfind('/'));
    DIR* dir = opendir(folder.c_str());
    ASSERT_TRUE(dir);
    int temporaries = 0;
    while (dirent* e = readdir(dir))
        temporaries += std::string(e->d_name).find(".tmp-") != std::string::npos;
    closedir(dir);
    EXPECT_EQ(temporaries, 0);
}

// A FIFO, a folder or a device where the store belongs is refused at once with its reason,
// never waited on, and never overwritten.
TEST_F(RegistryStoreTest, SomethingOtherThanAFileInTheStoresPlaceIsRefusedAtOnce)
{
    const std::string path = RegistryStore::HivePath(RegHive::CurrentUser);
    const struct {
        const char* name;
        int (*make)(const std::string&);
    } rows[] = {
        {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600); }},
        {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700); }},
        {"link to a device", [](const std::string& p) { return symlink("/dev/zero", p.c_str()); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Which kind stands there depends on the row before: unlink removes a file, FIFO or link,
        // rmdir a folder. The call that does not fit fails harmlessly, but without the pair the
        // row's own call would fail because the name is taken.
        unlink(path.c_str());
        rmdir(path.c_str());
        ASSERT_EQ(row.make(path), 0);
        RegValue v;
        // An ordinary blocking open of a FIFO waits for a writer, and /dev/zero never reaches an
        // end, so a store that simply opened and read would hang here.
        EXPECT_EQ(Read("A", v), RegResult::IoError);
        EXPECT_NE(LastErrorText().find("not a regular file"), std::string::npos) << LastErrorText();
        EXPECT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, KEY, "A", RegValue::FromDword(1)),
                  RegResult::IoError);
        struct stat st {};
        // lstat looks at the link itself rather than at the device it points to.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "it was replaced";
    }
    unlink(path.c_str());
    rmdir(path.c_str());
}

// A line is refused by its length and keyword before it is split: a damaged store of one huge
// line of spaces once cost many times its size in memory (the memory itself is measured with
// bvreg, in a process of its own).
TEST_F(RegistryStoreTest, LinesNoSettingCouldMakeAreRefused)
{
    const std::string path = RegistryStore::HivePath(RegHive::CurrentUser);
    const std::string header = "brevantor-registry 1\n";
    // The long lines are 15 × 1,048,576 = 15,728,640 characters plus a few. "valve" is one letter
    // away from a real keyword, and the last row has one field more than the four of a value line:
    // keyword, name, type and data.
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"a 15 MB line of spaces", header + "value" + std::string(15u << 20, ' ') + "\n"},
        {"a 15 MB value line", header + "key \nvalue A sz " + std::string(15u << 20, 'x') + "\n"},
        {"an unknown keyword with many spaces", header + "valve" + std::string(1000, ' ') + "\n"},
        {"a value line with five fields", header + "key \nvalue A sz x y\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(WriteFileAtomically(path, row.text.data(), row.text.size()));
        RegValue v;
        EXPECT_EQ(Read("A", v), RegResult::IoError);
    }
}

TEST_F(RegistryStoreTest, AValueLargerThanTheStoreHoldsIsRefusedAndTheStoreStaysReadable)
{
    // One byte over the limit: 1,048,577 is refused, while the 1,048,576 of the next value must
    // pass.
    const std::vector<uint8_t> big((1u << 20) + 1, 0xAB);
    EXPECT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, KEY, "Big", RegValue::FromBinary(big)),
              RegResult::IoError);
    const std::vector<uint8_t> largest(1u << 20, 0xAB);
    ASSERT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, KEY, "Largest", RegValue::FromBinary(largest)),
              RegResult::Ok);
    // An escape such as %01 takes three characters, so this value fills 3,145,728 in the file and
    // its 16,383-byte name another 49,149. The reader's line limit must admit the longest line the
    // writer can produce, or a successful write would leave a store that no longer opens.
    const std::string worst(1u << 20, '\x01');  // every byte escaped
    ASSERT_EQ(
        RegistryStore::WriteValue(RegHive::CurrentUser, KEY, std::string(16383, '\x02'), RegValue::FromString(worst)),
        RegResult::Ok);
    RegValue v;
    // Read only after both later writes, so it also shows that the first large value survived the
    // file being rewritten.
    ASSERT_EQ(Read("Largest", v), RegResult::Ok);
    EXPECT_EQ(v.data, largest);
    ASSERT_EQ(Read(std::string(16383, '\x02'), v), RegResult::Ok);
    EXPECT_EQ(v.AsString(), worst);
}

// The machine part is read by every user of the machine: the install step makes its folders
// 0755 (the user part's stay 0700).
TEST_F(RegistryStoreTest, TheMachinePartsFoldersAreReadableByAllAndTheUserPartsByItsOwnerOnly)
{
    // Fixes the umask so the modes below do not depend on who runs the test; under 077, for
    // example, a plain mkdir could not give 0755.
    const mode_t oldMask = umask(022);
    const std::string base = test::ScratchFolder() + "/" + test::UniqueName("parts");
    // The fixture has already used the old paths, so this relies on the store looking the
    // variables up again on each call. The unique base ensures that the store itself must make the
    // folders, with the modes under test.
    setenv("BREVANTOR_MACHINE_REG", (base + "/etc/brevantor/machine.reg").c_str(), 1);
    setenv("BREVANTOR_USER_REG", (base + "/home/brevantor/user.reg").c_str(), 1);
    RegistryStore::AllowMachineWrites(true);
    EXPECT_EQ(RegistryStore::CreateKey(RegHive::LocalMachine, KEY), RegResult::Ok);
    EXPECT_EQ(RegistryStore::CreateKey(RegHive::CurrentUser, KEY), RegResult::Ok);
    RegistryStore::AllowMachineWrites(false);
    // Variables and umask are put back before the first ASSERT, and the calls above use EXPECT, so
    // a failure cannot leave later tests working under this base.
    setenv("BREVANTOR_MACHINE_REG", (test::ScratchFolder() + "/machine.reg").c_str(), 1);
    setenv("BREVANTOR_USER_REG", (test::ScratchFolder() + "/user.reg").c_str(), 1);
    umask(oldMask);
    const struct {
        std::string folder;
        mode_t mode;
    } rows[] = {{base + "/etc", 0755}, {base + "/etc/brevantor", 0755}, {base + "/home/brevantor", 0700}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        struct stat st {};
        ASSERT_EQ(lstat(row.folder.c_str(), &st), 0);
        // The mask drops the file-type bits and keeps the permissions with the set-id and sticky
        // bits, so an unexpected special bit fails the row too.
        EXPECT_EQ(st.st_mode & 07777, row.mode);
    }
    struct stat st {};
    ASSERT_EQ(lstat((base + "/etc/brevantor/machine.reg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0022, 0u) << "only its owner writes the store";
}

}  // namespace
}  // namespace platform
