/*
 * Tests CheckSacnSettings on records in memory and StoreNewInstallationCid on real files. The
 * settings tests start from one record that passes and change only what each is about, so a
 * refusal can be put down to that change. The file tests share a fixture with a scratch folder:
 * one reads the stored record back byte for byte, the other aims at a folder that is not there.
 */
#include "engines/sacn/SacnSettings.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "engines/testsupport/ScratchFolder.h"

namespace sacn {
namespace {

// The good record the tests vary. Its three addresses differ, so a result shows which text was
// used, and sourceCid stays empty, as the built-in CID test and the whole-record comparison need.
SacnInitRecord UnicastRecord()
{
    SacnInitRecord r = NewSacnInitRecord();
    r.universe = 1;
    r.enabled = 1;
    r.mode = SACN_MODE_UNICAST;
    std::strcpy(r.localAddressText, "127.0.0.2");
    std::strcpy(r.subnetMaskText, "255.0.0.0");
    std::strcpy(r.broadcastAddressText, "127.255.255.255");
    std::strcpy(r.unicastTargetText, "127.0.0.1");
    return r;
}

std::string AddressText(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

TEST(SacnSettings, UnicastSendsToTheTargetFromTheLocalAddressOnPort5568)
{
    SacnOutputSettings s;
    std::string error;
    ASSERT_TRUE(CheckSacnSettings(UnicastRecord(), s, error)) << error;
    EXPECT_EQ(s.universe, 1);
    EXPECT_EQ(AddressText(s.local), "127.0.0.2");
    EXPECT_EQ(AddressText(s.destination), "127.0.0.1");
    EXPECT_EQ(ntohs(s.local.sin_port), 5568);
    EXPECT_EQ(ntohs(s.destination.sin_port), 5568);
}

TEST(SacnSettings, BroadcastSendsToTheBroadcastTextNotTheUnicastTarget)
{
    SacnInitRecord r = UnicastRecord();
    r.mode = SACN_MODE_BROADCAST;
    SacnOutputSettings s;
    std::string error;
    ASSERT_TRUE(CheckSacnSettings(r, s, error)) << error;
    EXPECT_EQ(AddressText(s.destination), "127.255.255.255");
}

TEST(SacnSettings, TheStoredCidIsUsedAndTheBuiltInOneOnlyWhenNoneIsStored)
{
    SacnOutputSettings s;
    std::string error;
    ASSERT_TRUE(CheckSacnSettings(UnicastRecord(), s, error));
    EXPECT_FALSE(s.cidFromSettings);
    EXPECT_EQ(s.cid, BUILT_IN_SOURCE_CID);

    SacnInitRecord r = UnicastRecord();
    SourceCid own{};
    ASSERT_TRUE(NewInstallationCid(own));
    std::memcpy(r.sourceCid, own.data(), own.size());
    ASSERT_TRUE(CheckSacnSettings(r, s, error));
    EXPECT_TRUE(s.cidFromSettings);
    EXPECT_EQ(s.cid, own);
}

TEST(SacnSettings, AcceptsTheFirstAndLastUniverse)
{
    for (uint16_t universe : {uint16_t{1}, uint16_t{63999}}) {
        SCOPED_TRACE(universe);
        SacnInitRecord r = UnicastRecord();
        r.universe = universe;
        SacnOutputSettings s;
        std::string error;
        EXPECT_TRUE(CheckSacnSettings(r, s, error)) << error;
    }
}

TEST(SacnSettings, RefusesEveryDamagedOrUnusableField)
{
    struct Row {
        const char* name;
        void (*damage)(SacnInitRecord&);
    };
    const Row rows[] = {
        {"disabled", [](SacnInitRecord& r) { r.enabled = 0; }},
        {"universe 0", [](SacnInitRecord& r) { r.universe = 0; }},
        {"universe 64000", [](SacnInitRecord& r) { r.universe = 64000; }},
        {"mode none", [](SacnInitRecord& r) { r.mode = 0; }},
        {"mode multicast", [](SacnInitRecord& r) { r.mode = 3; }},
        {"mode out of range", [](SacnInitRecord& r) { r.mode = -7; }},
        {"local address empty", [](SacnInitRecord& r) { std::memset(r.localAddressText, 0, 32); }},
        {"local address unterminated", [](SacnInitRecord& r) { std::memset(r.localAddressText, '1', 32); }},
        {"local address not dotted", [](SacnInitRecord& r) { std::strcpy(r.localAddressText, "node-1"); }},
        {"local address octet too big", [](SacnInitRecord& r) { std::strcpy(r.localAddressText, "10.0.0.256"); }},
        {"unicast target empty", [](SacnInitRecord& r) { std::memset(r.unicastTargetText, 0, 32); }},
        {"unicast target unterminated", [](SacnInitRecord& r) { std::memset(r.unicastTargetText, '7', 32); }},
        {"unicast target any address", [](SacnInitRecord& r) { std::strcpy(r.unicastTargetText, "0.0.0.0"); }},
        {"unicast target a multicast group",
         [](SacnInitRecord& r) { std::strcpy(r.unicastTargetText, "239.255.0.1"); }},
        {"unicast target the limited broadcast",
         [](SacnInitRecord& r) { std::strcpy(r.unicastTargetText, "255.255.255.255"); }},
        {"broadcast address unterminated",
         [](SacnInitRecord& r) {
             // Without broadcast mode the damage would go unseen: only the address of the chosen
             // mode is parsed, and the unicast target is still good.
             r.mode = 2;
             std::memset(r.broadcastAddressText, '9', 64);
         }},
        {"broadcast address empty",
         [](SacnInitRecord& r) {
             r.mode = 2;
             std::memset(r.broadcastAddressText, 0, 64);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SacnInitRecord r = UnicastRecord();
        row.damage(r);
        SacnOutputSettings s;
        // A marker the damaged records do not carry: a check that wrote to its output before
        // refusing would replace it.
        s.universe = 4242;
        std::string error;
        EXPECT_FALSE(CheckSacnSettings(r, s, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(s.universe, 4242) << "a refused record leaves the settings untouched";
    }
}

class SacnInitFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.Made()); }
    void WriteBytes(const void* data, std::size_t size)
    {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the test goes on.
        std::ofstream(m_path, std::ios::binary)
            .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ScratchFolder m_folder{"sacn-settings"};
    std::string m_path = m_folder.File("sACNInit.bin");
};

TEST_F(SacnInitFile, ANewInstallationCidGoesBackIntoTheFileWithEveryOtherByteAsRead)
{
    SacnInitRecord written = UnicastRecord();
    std::strcpy(written.adapterName, "eth-foh");
    // Non-zero filler in the reserved bytes: were they dropped or zeroed on the way back to the
    // file, the comparison below would show it.
    std::memset(written.reserved544, 0x5A, sizeof written.reserved544);
    WriteBytes(&written, sizeof written);
    // The save replaces the file, so the old mode has to be carried over; a plain create under the
    // common umask 022 would give 0644 instead.
    ASSERT_EQ(::chmod(m_path.c_str(), 0640), 0);

    SourceCid cid{};
    std::string error;
    ASSERT_TRUE(StoreNewInstallationCid(m_path, written, cid, error)) << error;
    SacnInitRecord read{};
    ASSERT_TRUE(ReadSacnInitFile(m_path, read, error)) << error;
    EXPECT_EQ(std::memcmp(read.sourceCid, cid.data(), cid.size()), 0);
    EXPECT_FALSE(IsEmptyCid(read.sourceCid));
    // Back to zeros as in written, so that one memcmp covers the whole record but the CID.
    std::memset(read.sourceCid, 0, sizeof read.sourceCid);
    EXPECT_EQ(std::memcmp(&read, &written, sizeof read), 0) << "only the CID field changed";
    struct stat st {};
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the settings file keeps its rights";
}

TEST_F(SacnInitFile, ACidThatCannotBeStoredLeavesTheCidAsItWasAndSaysWhere)
{
    // The parent folder is missing, so the CID is drawn but the write fails, and the path must
    // show up in the error.
    const std::string unreachable = m_folder.File("no-such-folder/sACNInit.bin");
    SourceCid cid = BUILT_IN_SOURCE_CID;
    std::string error;
    EXPECT_FALSE(StoreNewInstallationCid(unreachable, UnicastRecord(), cid, error));
    EXPECT_EQ(cid, BUILT_IN_SOURCE_CID);
    EXPECT_NE(error.find(unreachable), std::string::npos) << error;
}

}  // namespace
}  // namespace sacn
