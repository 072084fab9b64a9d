// What Streamward works out without a window: its adapter lines, the settings it validates (each
// refusal in a table), when a save validates again, the record it starts from and the ramp.
#include "configurators/Streamward/StreamwardConfig.h"

#include "engines/sacn/E131Packet.h"
#include "platform/PlatformTestSupport.h"
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace streamward;

// Parses a literal address into network order; a typing error in a test's address is reported with
// its text instead of passing as 0.
uint32_t Ip(const char* text)
{
    uint32_t address = 0;
    EXPECT_TRUE(netsvc::ParseIpv4(text, address)) << text;
    return address;
}

// Builds an adapter that is up, with one name in all three name fields. A null address gives an
// adapter without IPv4, the case that needAddress is about.
SacnAdapter Adapter(const char* name, const char* address, const char* mask)
{
    SacnAdapter a;
    a.adapterName = name;
    a.friendlyName = name;
    a.description = name;
    a.interfaceType = netsvc::IF_TYPE_ETHERNET;
    a.up = true;
    a.hasIpv4 = address != nullptr;
    a.address = address ? Ip(address) : 0;
    a.mask = mask ? Ip(mask) : 0;
    a.hardwareAddressLength = 6;
    a.hardwareAddress[0] = 0x02;
    return a;
}

const std::vector<SacnAdapter> kAdapters = {Adapter("eth0", "10.1.2.3", "255.255.255.0"),
                                            Adapter("eth1", nullptr, nullptr)};

// Makes the dialog's values in one line. Leaving out the target means four empty fields, which
// differs from a typed 0.0.0.0.
SacnDialogValues Values(int adapter, int mode, const char* universe, const char* target = nullptr)
{
    SacnDialogValues v;
    v.adapterIndex = adapter;
    v.modeEntry = mode;
    v.universeText = universe;
    v.targetEmpty = target == nullptr;
    v.target = target ? Ip(target) : 0;
    return v;
}

TEST(StreamwardConfigTest, TheScanKeepsEveryAdapterButLoopbackAlsoOneWithoutAddress)
{
    std::vector<netsvc::NetworkAdapter> scanned(3);
    scanned[0].name = "lo";
    scanned[0].interfaceType = netsvc::IF_TYPE_LOOPBACK;
    // The loopback adapter is given an IPv4 flag so that its interface type is the reason it is
    // dropped, not a lacking address.
    scanned[0].hasIpv4 = true;
    scanned[1].name = "eth0";
    scanned[1].alias = "Stage";
    scanned[1].interfaceType = netsvc::IF_TYPE_ETHERNET;
    scanned[1].hasIpv4 = true;
    scanned[1].address = Ip("10.1.2.3");
    scanned[1].mask = Ip("255.255.255.0");
    scanned[1].up = true;
    // No alias and no address are set here, so the name must fill the first column and the address
    // column must stay blank.
    scanned[2].name = "wlan0";
    scanned[2].interfaceType = netsvc::IF_TYPE_WIRELESS;
    const std::vector<SacnAdapter> adapters = SacnAdapters(scanned);
    ASSERT_EQ(adapters.size(), 2u);
    // Stage is padded to 24 characters and eth0 to 40, with two spaces after each column. The
    // padding behind the address is gone because the line is trimmed.
    EXPECT_EQ(AdapterLine(adapters[0]),
              "Stage                     eth0                                      Ethernet   ON   10.1.2.3");
    EXPECT_EQ(AdapterLine(adapters[1]),
              "wlan0                     wlan0                                     WiFi       OFF");
    EXPECT_FALSE(adapters[1].hasIpv4);
}

TEST(StreamwardConfigTest, TheRecordSelectsItsAdapterByName)
{
    SacnInitRecord record = NewSacnInitRecord();
    SetSettingsText(record.adapterName, "eth1");
    EXPECT_EQ(SelectedAdapterIndex(kAdapters, record), 1);
    // A stored name that is no longer in the list must give -1 and not fall back to some other
    // adapter.
    SetSettingsText(record.adapterName, "eth9");
    EXPECT_EQ(SelectedAdapterIndex(kAdapters, record), -1);
}

// One wrong entry and the text it must produce; name appears in the trace when a row fails.
struct RefusalCase {
    const char* name;
    SacnDialogValues values;
    bool needAddress;
    const char* box;
};

TEST(StreamwardConfigTest, EachEntryErrorRefusesWithItsBoxAndLeavesTheRecord)
{
    // Each row breaks one rule and keeps the other entries valid, so the returned text shows which
    // check refused it. The last row picks eth1 with needAddress set, and so gets the selection
    // text although its adapter index is valid.
    const RefusalCase cases[] = {
        {"no adapter", Values(-1, MODE_ENTRY_BROADCAST, "1"), true, SELECTION_ERROR_TEXT},
        {"no mode", Values(0, MODE_ENTRY_NONE, "1"), true, MODE_ERROR_TEXT},
        {"no mode selected", Values(0, -1, "1"), true, MODE_ERROR_TEXT},
        {"universe 0", Values(0, MODE_ENTRY_BROADCAST, "0"), true, UNIVERSE_ERROR_TEXT},
        {"universe 64000", Values(0, MODE_ENTRY_BROADCAST, "64000"), true, UNIVERSE_ERROR_TEXT},
        {"universe not a number", Values(0, MODE_ENTRY_BROADCAST, "abc"), true, UNIVERSE_ERROR_TEXT},
        {"universe negative", Values(0, MODE_ENTRY_BROADCAST, "-7"), true, UNIVERSE_ERROR_TEXT},
        {"empty target", Values(0, MODE_ENTRY_UNICAST, "1"), true, UNICAST_ERROR_TEXT},
        {"target 0.0.0.0", Values(0, MODE_ENTRY_UNICAST, "1", "0.0.0.0"), true, UNICAST_ERROR_TEXT},
        {"target 0.1.2.3", Values(0, MODE_ENTRY_UNICAST, "1", "0.1.2.3"), true, UNICAST_ERROR_TEXT},
        {"limited broadcast", Values(0, MODE_ENTRY_UNICAST, "1", "255.255.255.255"), true, UNICAST_ERROR_TEXT},
        {"multicast", Values(0, MODE_ENTRY_UNICAST, "1", "224.0.0.1"), true, UNICAST_ERROR_TEXT},
        {"sACN multicast", Values(0, MODE_ENTRY_UNICAST, "1", "239.255.0.1"), true, UNICAST_ERROR_TEXT},
        {"reserved", Values(0, MODE_ENTRY_UNICAST, "1", "240.0.0.1"), true, UNICAST_ERROR_TEXT},
        {"loopback", Values(0, MODE_ENTRY_UNICAST, "1", "127.0.0.1"), true, UNICAST_ERROR_TEXT},
        {"the adapter's broadcast", Values(0, MODE_ENTRY_UNICAST, "1", "10.1.2.255"), true, UNICAST_ERROR_TEXT},
        {"no address, enabled", Values(1, MODE_ENTRY_BROADCAST, "1"), true, SELECTION_ERROR_TEXT},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        SacnInitRecord record = NewSacnInitRecord();
        // A universe of 9 makes an early write visible: the target rows carry universe 1, so
        // storing it before the target check would change the record.
        record.universe = 9;
        const SacnInitRecord before = record;
        const std::optional<std::string> box = ValidateSacnSettings(c.values, kAdapters, c.needAddress, record);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(*box, c.box);
        // Comparing the whole record as bytes also catches a change in a field that this test does
        // not name.
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    }
}

TEST(StreamwardConfigTest, AcceptedSettingsFillTheRecordFromTheAdapter)
{
    SacnInitRecord record = NewSacnInitRecord();
    // The record starts with an old target, and the broadcast values below carry one too, so the
    // clearing has something to clear.
    SetSettingsText(record.unicastTargetText, "10.1.2.9");
    record.enabled = 1;
    ASSERT_FALSE(ValidateSacnSettings(Values(0, MODE_ENTRY_BROADCAST, "7", "10.1.2.9"), kAdapters, true, record));
    EXPECT_EQ(record.universe, 7);
    EXPECT_EQ(record.mode, SACN_MODE_BROADCAST);
    EXPECT_STREQ(record.localAddressText, "10.1.2.3");
    EXPECT_STREQ(record.subnetMaskText, "255.255.255.0");
    EXPECT_STREQ(record.broadcastAddressText, "10.1.2.255");
    // The whole field is checked and not just its first character, so that no digits of the old
    // target remain behind the terminator.
    EXPECT_TRUE(std::all_of(std::begin(record.unicastTargetText), std::end(record.unicastTargetText), [](char c) {
        return c == 0;
    })) << "broadcast clears the target";
    EXPECT_STREQ(record.adapterName, "eth0");
    EXPECT_EQ(record.hardwareAddressLength, 6u);
    EXPECT_EQ(record.enabled, 1) << "enabled is the save's";

    // 63999 is the highest universe accepted; the refusal table has 64000 just above it.
    ASSERT_FALSE(ValidateSacnSettings(Values(0, MODE_ENTRY_UNICAST, "63999", "10.1.2.9"), kAdapters, true, record));
    EXPECT_STREQ(record.unicastTargetText, "10.1.2.9");
    EXPECT_EQ(record.universe, 63999);

    // An adapter without an address, saved with sACN off: the three address texts stay empty.
    ASSERT_FALSE(ValidateSacnSettings(Values(1, MODE_ENTRY_BROADCAST, "1"), kAdapters, false, record));
    EXPECT_STREQ(record.localAddressText, "");
    EXPECT_STREQ(record.subnetMaskText, "");
    EXPECT_STREQ(record.broadcastAddressText, "");
    EXPECT_STREQ(record.adapterName, "eth1");
}

TEST(StreamwardConfigTest, ASaveValidatesAgainWhatTheDialogChanged)
{
    SacnInitRecord record = NewSacnInitRecord();
    ASSERT_FALSE(ValidateSacnSettings(Values(0, MODE_ENTRY_UNICAST, "7", "10.1.2.9"), kAdapters, true, record));
    // The values match the record exactly, so the only reason to validate again is that validated
    // is still 0.
    EXPECT_TRUE(SaveNeedsValidation(Values(0, MODE_ENTRY_UNICAST, "7", "10.1.2.9"), kAdapters, true, record))
        << "never validated";
    record.validated = 1;
    const std::pair<const char*, SacnDialogValues> cases[] = {
        {"universe", Values(0, MODE_ENTRY_UNICAST, "8", "10.1.2.9")},
        {"target", Values(0, MODE_ENTRY_UNICAST, "7", "10.1.2.10")},
        {"mode", Values(0, MODE_ENTRY_BROADCAST, "7")},
        {"adapter", Values(1, MODE_ENTRY_UNICAST, "7", "10.1.2.9")},
        {"no adapter", Values(-1, MODE_ENTRY_UNICAST, "7", "10.1.2.9")},
    };
    for (const auto& [name, values] : cases)
        EXPECT_TRUE(SaveNeedsValidation(values, kAdapters, true, record)) << name;
    // With nothing changed the answer must be false; without this line a function that returned
    // true for everything would pass.
    EXPECT_FALSE(SaveNeedsValidation(Values(0, MODE_ENTRY_UNICAST, "7", "10.1.2.9"), kAdapters, true, record));
    EXPECT_FALSE(SaveNeedsValidation(Values(0, MODE_ENTRY_UNICAST, "7", "10.1.2.9"), kAdapters, false, record))
        << "only the enable box changed";

    // A record saved off on an adapter without an address is validated again when sACN goes on.
    ASSERT_FALSE(ValidateSacnSettings(Values(1, MODE_ENTRY_BROADCAST, "7"), kAdapters, false, record));
    // The validated flag is still 1 from above because validation does not touch it. Only the
    // enable argument differs between this call and the next, and it matters because the record's
    // local address is empty.
    EXPECT_FALSE(SaveNeedsValidation(Values(1, MODE_ENTRY_BROADCAST, "7"), kAdapters, false, record));
    EXPECT_TRUE(SaveNeedsValidation(Values(1, MODE_ENTRY_BROADCAST, "7"), kAdapters, true, record));
}

TEST(StreamwardConfigTest, TheRampRisesToTheTopHoldsItOnceAndFallsBackToZero)
{
    SacnRamp ramp;
    std::vector<int> levels;
    // The level is taken before Advance, in the order the check sends it. The limit of 1000 ends
    // the loop if the ramp should never finish.
    do
        levels.push_back(ramp.Level());
    while (ramp.Advance() && levels.size() < 1000);
    ASSERT_EQ(levels.size(), static_cast<std::size_t>(RAMP_PACKETS));
    EXPECT_EQ(levels.size(), 258u);
    // One pass checks the rise from the front and the fall from the back. At i = 0 it reads
    // entries 0 and 257, and at i = 128 the two neighbours 128 and 129, which both hold the top
    // level.
    for (int i = 0; i <= RAMP_TOP; ++i) {
        EXPECT_EQ(levels[static_cast<std::size_t>(i)], i);
        EXPECT_EQ(levels[static_cast<std::size_t>(RAMP_PACKETS - 1 - i)], i);
    }
}

// Gives each test a main folder of its own and points the user's registry value at it, so that
// LoadStartRecord resolves its path to m_file. No settings file exists until a test writes one.
class StreamwardStartRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_main = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("streamward-record");
        ASSERT_TRUE(fs::create_directories(m_main + "/System/ApplData"));
        m_file = m_main + "/System/ApplData/" + SACN_INIT_FILE_NAME;
        platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY);
        ASSERT_EQ(platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY,
                                                      USER_MAIN_FOLDER_VALUE, platform::RegValue::FromString(m_main)),
                  platform::RegResult::Ok);
    }
    void TearDown() override
    {
        // The error code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        fs::remove_all(m_main, ignored);
    }
    void WriteBytes(const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the reader then sees the complete file. Truncating drops the content of an earlier
        // write.
        std::ofstream(m_file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string m_main, m_file;
};

TEST_F(StreamwardStartRecordTest, AFileTheReaderRefusesStartsAFreshRecordWithACid)
{
    // The two lengths lie one byte on either side of 576, so a reader that accepted shorter or
    // longer files would be caught.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"missing", [] {}},
        {"575 bytes", [this] { WriteBytes(std::vector<uint8_t>(575, 0x41)); }},
        {"577 bytes", [this] { WriteBytes(std::vector<uint8_t>(577, 0x41)); }},
        {"a folder", [this] { fs::create_directory(m_file); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        std::error_code ignored;
        // The path is cleared before each case because the one before may have left a file there;
        // remove_all would take a folder as well.
        fs::remove_all(m_file, ignored);
        make();
        SacnInitRecord record;
        // The fill pattern shows up in the checks below if loading leaves one of those fields
        // unset.
        std::memset(&record, 0x55, sizeof record);
        std::string path, error;
        ASSERT_EQ(LoadStartRecord(record, path, error), StartRecord::Ok) << error;
        EXPECT_EQ(path, m_file);
        EXPECT_STREQ(record.versionText, SACN_INIT_VERSION_TEXT);
        EXPECT_EQ(record.formatTag, NETWORK_INIT_FORMAT_TAG);
        EXPECT_EQ(record.universe, 0);
        EXPECT_EQ(record.validated, 0);
        EXPECT_FALSE(sacn::IsEmptyCid(record.sourceCid));
        EXPECT_NE(std::memcmp(record.sourceCid, sacn::BUILT_IN_SOURCE_CID.data(), 16), 0);
    }
}

TEST_F(StreamwardStartRecordTest, AStoredRecordIsReadWholeAndKeepsItsCid)
{
    SacnInitRecord stored = NewSacnInitRecord();
    stored.universe = 12;
    stored.validated = 1;
    // Bytes A0 to AF form a CID that is not empty, so loading must keep it and not generate
    // another.
    for (int i = 0; i < 16; ++i)
        stored.sourceCid[i] = static_cast<uint8_t>(0xA0 + i);
    std::string error;
    ASSERT_TRUE(WriteSacnInitFile(m_file, stored, error)) << error;
    SacnInitRecord record{};
    std::string path;
    ASSERT_EQ(LoadStartRecord(record, path, error), StartRecord::Ok);
    // The comparison spans the whole record, so a field that was lost or altered between writing
    // and loading fails the test.
    EXPECT_EQ(std::memcmp(&record, &stored, sizeof record), 0);
}

TEST_F(StreamwardStartRecordTest, WithoutAUserFolderTheStartFails)
{
    // SetUp has stored the folder value, so it is removed again here; a folder that cannot be
    // resolved is an error, unlike a missing file, which gives a fresh record.
    platform::RegistryStore::DeleteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY, USER_MAIN_FOLDER_VALUE);
    SacnInitRecord record{};
    std::string path, error;
    EXPECT_EQ(LoadStartRecord(record, path, error), StartRecord::NoFolder);
}

}  // namespace
