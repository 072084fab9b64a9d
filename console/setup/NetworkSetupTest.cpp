/*
 * Checks the network record's life on disk and its use at start-up and quit. The file cases plant
 * bytes, links or FIFOs in a temporary folder, then check both the struct that comes back and what
 * is left at the record's path. Two of them fork a child, one to kill a writer midway and one to
 * put a time limit on a load. The apply cases replace the network service by FakeService, whose
 * callbacks reach the live instance through one static pointer. They also share the process-wide
 * NetworkAvailable flag, which goes back to 0 after a test.
 */
#include "console/setup/NetworkSetup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class NetworkSetupFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and is
        // copied to folder only afterwards.
        char pattern[] = "/tmp/bv-netsetup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Path() const { return NetworkSetupPath(folder); }
    // A missing file gives an empty vector, because a stream that did not open is at its end at
    // once. The size checks on the result therefore also catch a file that is not there.
    std::vector<uint8_t> FileBytes() const
    {
        std::ifstream in(Path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteFile(const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Callers name T so that the field gets its exact width whatever type the constant has.
    // Nothing checks the range: offset plus sizeof(T) must lie within bytes.
    template <class T> static void Put(std::vector<uint8_t>& bytes, size_t offset, T value)
    {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
    }

    std::string folder;
};

TEST_F(NetworkSetupFileTest, AMissingFileIsWrittenClearedAtFullSize)
{
    NetworkSetup setup;
    // The 0x55 fill makes sure the zeros checked below were stored by the load and were not there
    // before it.
    std::memset(&setup, 0x55, sizeof setup);
    ASSERT_TRUE(LoadNetworkSetup(setup, folder));
    const std::vector<uint8_t> bytes = FileBytes();
    // The size is asserted first, since the loop below would pass on an empty vector.
    ASSERT_EQ(bytes.size(), sizeof(NetworkSetup));
    for (uint8_t b : bytes)
        ASSERT_EQ(b, 0);
    EXPECT_EQ(setup.networkMode, NETWORK_MODE_DISABLED);
    EXPECT_EQ(setup.oscSendPort, 0);
}

// Builds a file in the older layout by byte offset and loads it twice: the first load converts and
// rewrites it, the second reads the rewritten file and must give the same struct.
TEST_F(NetworkSetupFileTest, OlderFilesAreConvertedAndRewrittenAtOnce)
{
    struct Row {
        const char* name;
        size_t size;
        // Whether the second machine table, which starts at offset 6180, lies within size. At 4000
        // bytes the file ends inside the first table, well behind the two addresses set there.
        bool secondTableThere;
    };
    const Row rows[] = {
        {"the older layout whole", OLD_NETWORK_SETUP_BYTES, true},
        {"an older file cut short: what it lacks reads as zero", 4000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built at full length for both rows and cut only after the last field is in, because the
        // copies at 6180 and 6188 would run past a 4000-byte buffer.
        std::vector<uint8_t> old(OLD_NETWORK_SETUP_BYTES, 0);
        Put<int32_t>(old, 0, NETWORK_MODE_ENABLED);
        Put<int32_t>(old, 12, 1);
        Put<int32_t>(old, 24, 2);
        Put<int32_t>(old, 28, 2);  // machine count
        // Eight bytes are the text without its NUL; the zeroed buffer supplies the terminator.
        // Address slots are 24 bytes apart, so the second machine is at 36 + 24 = 60.
        std::memcpy(old.data() + 36, "10.0.0.7", 8);
        std::memcpy(old.data() + 36 + 24, "10.0.0.8", 8);
        // The second table repeats the first one's shape: its count is here and its addresses
        // start 8 bytes on, just as 28 leads to 36.
        Put<int32_t>(old, 6180, 2);
        std::memcpy(old.data() + 6188, "10.0.0.9", 8);
        old.resize(row.size);
        WriteFile(old);

        NetworkSetup setup{};
        ASSERT_TRUE(LoadNetworkSetup(setup, folder));
        EXPECT_EQ(FileBytes().size(), sizeof(NetworkSetup));
        EXPECT_EQ(setup.networkMode, NETWORK_MODE_ENABLED);
        EXPECT_EQ(setup.rawTriggerMode, 1);
        EXPECT_EQ(setup.adapterIndex, 2);
        // No OSC value was put into the older bytes, so these ports and flags have to come from
        // the conversion.
        EXPECT_EQ(setup.oscSendPort, 9490);
        EXPECT_EQ(setup.oscReceivePort, 9491);
        EXPECT_EQ(setup.oscFlags, 0x180u);
        EXPECT_STREQ(setup.oscTargetAddress, "");
        EXPECT_EQ(setup.machineCount, 2);
        EXPECT_STREQ(setup.machineAddresses[0], "10.0.0.7");
        EXPECT_STREQ(setup.machineAddresses[1], "10.0.0.8");
        EXPECT_EQ(setup.machineCountCopy, row.secondTableThere ? 2 : 0);
        EXPECT_STREQ(setup.machineAddressesCopy[0], row.secondTableThere ? "10.0.0.9" : "");

        // Comparing the whole struct shows that the rewritten file loses nothing and is not
        // converted a second time.
        NetworkSetup again{};
        ASSERT_TRUE(LoadNetworkSetup(again, folder));
        EXPECT_EQ(std::memcmp(&again, &setup, sizeof setup), 0);
    }
}

TEST_F(NetworkSetupFileTest, ACurrentFileIsReadAsItStandsAndItsTextsAreCutAtTheirFields)
{
    // With 'A' in every byte no text field holds a NUL, so a load that did not terminate them
    // would let the strings below run on into the next field. The 50 extra bytes make the file
    // longer than the record, which must still be accepted.
    std::vector<uint8_t> bytes(sizeof(NetworkSetup) + 50, 0x41);
    Put<int32_t>(bytes, 0, NETWORK_MODE_ENABLED);
    // Offset 28 is the send port here, while the older layout keeps its machine count there;
    // reading 8000 back as the port shows the file was not taken for an older one.
    Put<int32_t>(bytes, 28, 8000);
    Put<uint32_t>(bytes, 36, 0x280);
    WriteFile(bytes);
    NetworkSetup setup{};
    ASSERT_TRUE(LoadNetworkSetup(setup, folder));
    EXPECT_EQ(setup.oscSendPort, 8000);
    EXPECT_EQ(setup.oscFlags, 0x280u);
    // A text field is 24 bytes, so 23 characters remain once the last byte is the NUL.
    EXPECT_EQ(std::string(setup.oscTargetAddress), std::string(23, 'A'));
    EXPECT_EQ(std::string(setup.machineAddressesCopy[255]), std::string(23, 'A'));
    EXPECT_EQ(FileBytes().size(), sizeof(NetworkSetup) + 50);  // read, not rewritten
}

TEST_F(NetworkSetupFileTest, SomethingOtherThanAFileInItsPlaceIsRefusedWithoutWaiting)
{
    // Opening a FIFO for reading normally blocks until a writer appears, and none comes here. The
    // load runs in the test process itself, so waiting would hang the run.
    ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);
    NetworkSetup setup;
    std::memset(&setup, 0x55, sizeof setup);
    EXPECT_FALSE(LoadNetworkSetup(setup, folder));
    // A refused load still clears the struct, so the caller is not left with the 0x55 bytes.
    EXPECT_EQ(setup.networkMode, 0);
}

TEST_F(NetworkSetupFileTest, AWriteKilledAtAnyMomentLeavesAWholeFile)
{
    NetworkSetup old{};
    old.networkMode = NETWORK_MODE_ENABLED;
    old.oscSendPort = 1111;
    // A whole record has to exist before the first round, as a child killed before finishing its
    // first write leaves only this one.
    ASSERT_TRUE(WriteNetworkSetup(old, folder));
    NetworkSetup fresh{};
    fresh.networkMode = NETWORK_MODE_ENABLED;
    fresh.oscSendPort = 2222;
    std::memset(fresh.machineAddresses, '7', sizeof fresh.machineAddresses);
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child loops until it is killed, so it cannot return into the test framework and
            // run the remaining tests a second time.
            for (;;)
                WriteNetworkSetup(fresh, folder);
        }
        // The delay grows from 500 to 500 + 19 * 397 = 8043 microseconds, so the kill lands at
        // different points of the write.
        usleep(static_cast<useconds_t>(500 + round * 397));
        kill(child, SIGKILL);
        int status = 0;
        // Once the child is reaped nothing writes to the folder any more, so the bytes read next
        // are what the kill left.
        waitpid(child, &status, 0);
        const std::vector<uint8_t> bytes = FileBytes();
        ASSERT_EQ(bytes.size(), sizeof(NetworkSetup)) << "round " << round;
        int32_t port;
        std::memcpy(&port, bytes.data() + 28, 4);
        // Either port is right, depending on whether a write was completed before the kill; any
        // other value would mean a damaged record.
        ASSERT_TRUE(port == 1111 || port == 2222) << "round " << round;
    }
}

// What someone put at the temporary name or at the record's own name before the start-up: the
// start-up's load neither writes through a link nor waits on a FIFO, and the record it leaves is
// a whole file of its own.
TEST_F(NetworkSetupFileTest, ALinkOrAFifoPutBesideOrInPlaceOfTheRecordIsNeitherFollowedNorWaitedOn)
{
    const struct {
        const char* name;
        const char* plantedAt;  // beside the folder's record name
        bool fifo;
    } rows[] = {
        {"link at the temporary name", ".tmp", false},
        {"FIFO at the temporary name", ".tmp", true},
        {"link at the record's name", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder per row keeps the record and the planted entry of the previous row from
        // deciding this one.
        fs::remove_all(folder);
        ASSERT_TRUE(fs::create_directory(folder));
        const std::string target = folder + "/elsewhere";
        {
            std::ofstream(target) << "not yours";
        }
        // An empty suffix plants the link at the record's own name, so the load finds a 9-byte
        // text file behind it.
        const std::string planted = Path() + row.plantedAt;
        ASSERT_EQ(row.fifo ? mkfifo(planted.c_str(), 0600) : symlink(target.c_str(), planted.c_str()), 0);

        // The load runs in a child so that one that blocks can be ended and reported instead of
        // hanging the test.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            NetworkSetup setup;
            // _exit leaves without running the exit handlers and stream flushes copied from the
            // parent; the exit code carries the load's result back.
            _exit(LoadNetworkSetup(setup, folder) ? 0 : 1);
        }
        int status = 0;
        bool ended = false;
        // WNOHANG returns 0 while the child still runs, so 500 polls of 10 ms allow it about five
        // seconds.
        for (int waited = 0; waited < 500 && !ended; ++waited) {
            ended = waitpid(child, &status, WNOHANG) == child;
            if (!ended)
                usleep(10000);
        }
        // The kill and the reaping come before the assertion, which returns from the test and
        // would leave a blocked child behind.
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ended) << "the load waited for good";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        struct stat st {};
        // lstat looks at the entry itself; stat would follow a surviving link and report its
        // target as a regular file.
        ASSERT_EQ(lstat(Path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(FileBytes().size(), sizeof(NetworkSetup));
        std::ifstream in(target);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "not yours") << "written through";
    }
}

TEST_F(NetworkSetupFileTest, AnUnwritableFolderFailsTheWrite)
{
    // The folder does not exist, so the write fails even for root, whom missing write permission
    // would not stop.
    EXPECT_FALSE(WriteNetworkSetup(NetworkSetup{}, folder + "/missing"));
}

// A network service as ApplyNetworkSetup sees it.
struct FakeService {
    // The callbacks capture nothing and find their instance here. It is the one whose Calls() ran
    // last, and it must outlive the use of those calls.
    static FakeService* current;
    bool open = false;
    int opens = 0;
    std::string router = "10.1.1.254";
    std::vector<std::string> neighbours;
    std::vector<std::string> warnings;
    int warnStops = 0;

    NetworkServiceCalls Calls()
    {
        current = this;
        NetworkServiceCalls calls;
        calls.isNetworkOpen = [] { return current->open ? 1 : 0; };
        calls.openNetwork = [](int, const void*) {
            ++current->opens;
            current->open = true;
            return 1;
        };
        calls.closeNetwork = [] {
            current->open = false;
            return 1;
        };
        calls.refreshNetwork = [] { return 1; };
        calls.getRouterAddress = [](int, char* out) {
            std::strcpy(out, current->router.c_str());
            return 1;
        };
        calls.getNetTableCount = [] { return static_cast<int>(current->neighbours.size()); };
        // Neither the row nor the size of out is checked: the caller has to stay below
        // getNetTableCount and bring a buffer that holds the address.
        calls.getNetTableAddress = [](int, int row, char* out) {
            std::strcpy(out, current->neighbours[static_cast<size_t>(row)].c_str());
            return out;
        };
        calls.isValidOscPort = [](int port) { return port == 0 || port == 80 || port == 9494 ? 0 : 1; };
        calls.startWarnBox = [](const char* text) {
            current->warnings.emplace_back(text);
            return 1;
        };
        calls.stopWarnBox = [] {
            ++current->warnStops;
            return 1;
        };
        return calls;
    }
};
FakeService* FakeService::current = nullptr;

class ApplyNetworkSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConsoleNetwork().NetworkAvailable.store(1);
        setup.networkMode = NETWORK_MODE_ENABLED;
        setup.oscSendPort = 9490;
        setup.oscReceivePort = 9491;
        setup.oscFlags = DEFAULT_OSC_FLAGS;
        service.neighbours = {"10.1.1.254", "10.1.1.7"};
    }
    void TearDown() override { ConsoleNetwork().NetworkAvailable.store(0); }

    NetworkSetup setup{};
    FakeService service;
    // Starts with the three bits of 0x70000 set as well as the unrelated bit 0, so the tests see
    // which bits a call replaces and that bit 0 survives.
    uint64_t status = 0x70000 | 0x1;
};

TEST_F(ApplyNetworkSetupTest, OpensWithAPeerBesidesTheRouterAndSetsTheNetworkOnBit)
{
    EXPECT_TRUE(ApplyNetworkSetup(0, setup, service.Calls(), &status));
    EXPECT_EQ(service.opens, 1);
    EXPECT_EQ(setup.networkOpen, 1);
    EXPECT_EQ(status, STATUS_NETWORK_ON | 0x1);
    EXPECT_TRUE(service.warnings.empty());
    // Open already: nothing opens again.
    EXPECT_TRUE(ApplyNetworkSetup(0, setup, service.Calls(), &status));
    EXPECT_EQ(service.opens, 1);
}

TEST_F(ApplyNetworkSetupTest, WhatTheNetworkCannotUseKeepsItClosedWithTheWarning)
{
    struct Row {
        const char* name;
        void (*change)(NetworkSetup&, FakeService&);
    };
    // Each row spoils one condition. The receive port 0x10000 + 80 is 65616, which the fake's port
    // check accepts as it stands though its low 16 bits are the refused 80, so ApplyNetworkSetup
    // cannot simply pass the whole number on and trust the answer.
    const Row rows[] = {
        {"only the router as neighbour", [](NetworkSetup&, FakeService& s) { s.neighbours = {"10.1.1.254"}; }},
        {"no neighbour", [](NetworkSetup&, FakeService& s) { s.neighbours.clear(); }},
        {"empty rows only",
         [](NetworkSetup&, FakeService& s) {
             // The table count is 2 here, so counting rows is not enough: a blank row is no peer.
             s.neighbours = {"", ""};
         }},
        {"send port 0", [](NetworkSetup& n, FakeService&) { n.oscSendPort = 0; }},
        {"reserved receive port", [](NetworkSetup& n, FakeService&) { n.oscReceivePort = 0x10000 + 80; }},
        {"unicast target that is no IPv4 text",
         [](NetworkSetup& n, FakeService&) {
             // The text begins with a valid address, so a parser that stops at the first foreign
             // character would wrongly accept it.
             n.oscFlags = NETOPEN_OSC_UNICAST;
             std::strcpy(n.oscTargetAddress, "10.1.1.7; rm -rf");
         }},
        {"unicast without a target", [](NetworkSetup& n, FakeService&) { n.oscFlags = NETOPEN_OSC_UNICAST; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NetworkSetup changed = setup;
        // Set to 1 beforehand so that the 0 expected below must have been written by the call.
        changed.networkOpen = 1;
        FakeService fake = service;
        row.change(changed, fake);
        uint64_t word = 0;
        EXPECT_FALSE(ApplyNetworkSetup(0, changed, fake.Calls(), &word));
        EXPECT_EQ(fake.opens, 0);
        EXPECT_EQ(changed.networkOpen, 0);
        EXPECT_EQ(word, 0u);
        ASSERT_EQ(fake.warnings.size(), 1u);
        EXPECT_EQ(fake.warnings[0], "    NETWORK ERROR !");
        EXPECT_EQ(fake.warnStops, 1);
    }
}

// Neither case counts as an error: the call returns true, shows no warning and leaves the status
// word as it was.
TEST_F(ApplyNetworkSetupTest, ANetworkNotWantedOrNotAvailableOpensNothingAndShowsNothing)
{
    setup.networkMode = NETWORK_MODE_DISABLED;
    EXPECT_TRUE(ApplyNetworkSetup(0, setup, service.Calls(), &status));
    setup.networkMode = NETWORK_MODE_ENABLED;
    ConsoleNetwork().NetworkAvailable.store(0);
    EXPECT_TRUE(ApplyNetworkSetup(0, setup, service.Calls(), &status));
    EXPECT_EQ(service.opens, 0);
    EXPECT_TRUE(service.warnings.empty());
    EXPECT_EQ(status, 0x70001u);
}

TEST_F(ApplyNetworkSetupTest, QuitClosesAnOpenNetworkAndWritesTheRecord)
{
    char pattern[] = "/tmp/bv-netquit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    ASSERT_TRUE(ApplyNetworkSetup(0, setup, service.Calls(), &status));
    // Adds a second bit of the 0x70000 group, so the closing check shows that quitting clears more
    // than the network-on bit.
    status |= 0x20000;
    EXPECT_TRUE(QuitNetwork(setup, folder, service.Calls(), &status));
    EXPECT_FALSE(service.open);
    EXPECT_EQ(setup.networkOpen, 0);
    EXPECT_EQ(status, 0x1u);
    // A missing file would load as NETWORK_MODE_DISABLED, so reading ENABLED back proves that
    // quitting wrote the record.
    NetworkSetup read{};
    EXPECT_TRUE(LoadNetworkSetup(read, folder));
    EXPECT_EQ(read.networkMode, NETWORK_MODE_ENABLED);
    fs::remove_all(folder);
}

TEST(NetworkFeedbackSwitch, FollowsTheNetworkAndThePagesSwitch)
{
    NetworkSetup setup{};
    setup.oscFlags = NETSETUP_FEEDBACK;
    ConsoleNetwork().NetworkAvailable.store(0);
    EXPECT_FALSE(NetworkFeedbackWanted(setup));
    ConsoleNetwork().NetworkAvailable.store(1);
    EXPECT_TRUE(NetworkFeedbackWanted(setup));
    // This replaces the flags instead of adding to them, so the feedback bit is gone while the
    // network stays available.
    setup.oscFlags = NETOPEN_OSC_BROADCAST;
    EXPECT_FALSE(NetworkFeedbackWanted(setup));
    ConsoleNetwork().NetworkAvailable.store(0);
}

}  // namespace
