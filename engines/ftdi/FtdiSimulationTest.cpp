/*
 * Tests the simulated FTDI driver from its text script up to the DMX frames rebuilt from its call
 * log. The first group parses and formats scripts without an environment variable. The load group
 * points FTDI_SIMULATION_ENV at a file in a scratch folder and checks which files the loader
 * accepts. The SimulatedDriverTest group builds a driver directly from a script, calls it as an
 * engine would, and then reads back the log named in that script. Expected log indexes count the
 * calls made so far, so adding a driver call to a test shifts the entries after it.
 */
#include "engines/ftdi/FtdiSimulation.h"

#include "engines/testsupport/ScratchFolder.h"
#include "engines/ftdi/FtdiCallLog.h"
#include "engines/ftdi/FtdiStreamDecoders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ftdi {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope. The destructor removes the variable and does not
// bring back an earlier value, so a variable that was already set is gone afterwards. Declared
// after the ScratchFolder in a test, it is undone before the folder is destroyed.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) { setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive this object. The value needs no such care
    // because setenv copies it.
    const char* m_name;
};

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
// function that returns one. After a refused script the test therefore runs on with whatever the
// parser left in script.
FtdiSimulationScript ParseOrFail(const std::string& text)
{
    FtdiSimulationScript script;
    std::string error;
    EXPECT_TRUE(ParseFtdiSimulationScript(text, script, error)) << error;
    return script;
}

// The library's version comes from the script (1.5.0 when it names none), and an injected failure
// answers instead of it.
TEST(FtdiSimulationScriptTest, TellsTheScriptsLibraryVersion)
{
    // The expected version packs one component per byte: 1.4.7 becomes 0x010407. In the last row
    // the injected failure wins over a valid version line, and status 18 comes back as OtherError.
    struct Case {
        const char* script;
        FtdiStatus status;
        uint32_t version;
    } cases[] = {
        {"library present\n", FtdiStatus::Ok, 0x010500},
        {"library present version=1.4.7\n", FtdiStatus::Ok, 0x010407},
        {"library present version=2.0.255\nfail call=LibraryVersion status=18\n", FtdiStatus::OtherError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto driver = MakeSimulatedFtdiDriver(ParseOrFail(c.script));
        // A start value that no row expects, so the failing row also proves that the driver resets
        // the version to 0.
        uint32_t version = 99;
        EXPECT_EQ(driver->LibraryVersion(version), c.status);
        EXPECT_EQ(version, c.version);
    }
    FtdiSimulationScript script;
    std::string error;
    // The refusals cover a missing component, a component above 255, an unknown key and a word
    // left over at the end. The value 255 itself is accepted in the table above.
    for (const char* refused : {"library present version=1.5\n", "library present version=1.5.256\n",
                                "library present release=1.5.0\n", "library present version=1.5.0 more\n"})
        EXPECT_FALSE(ParseFtdiSimulationScript(refused, script, error)) << refused;
    // Parses, formats and parses again, so a formatter that dropped the version would yield the
    // default 0x010500 instead of 0x030201.
    auto again = ParseOrFail(FormatFtdiSimulationScript(ParseOrFail("library present version=3.2.1\n")));
    EXPECT_EQ(again.libraryVersion, 0x030201u);
}

TEST(FtdiSimulationScriptTest, ReadsDevicesFailuresParamsAndLog)
{
    // Covers the parser's lexical cases together: a comment line, a quoted value with spaces,
    // decimal and hexadecimal numbers, and a log path that runs to the end of its line, space
    // included.
    auto script = ParseOrFail("# two widgets\n"
                              "device type=5 description=\"DMX USB PRO Mk2\" serial=EN1 id=0x04036001 location=0x21\n"
                              "device type=0 description=\"FT232BM\"\n"
                              "fail call=Write status=4 after=2 times=1\n"
                              "params firmware=0x0200 break=10 mab=2 rate=30 end=0x00\n"
                              "log /tmp/some log.txt\n");
    ASSERT_EQ(script.devices.size(), 2u);
    EXPECT_EQ(script.devices[0].type, 5u);
    EXPECT_EQ(script.devices[0].description, "DMX USB PRO Mk2");
    EXPECT_EQ(script.devices[0].serialNumber, "EN1");
    EXPECT_EQ(script.devices[0].locationId, 0x21u);
    EXPECT_EQ(script.devices[1].type, 0u);
    ASSERT_EQ(script.failures.size(), 1u);
    EXPECT_EQ(script.failures[0].call, "Write");
    EXPECT_EQ(script.failures[0].status, FtdiStatus::IoError);
    EXPECT_EQ(script.failures[0].after, 2);
    EXPECT_EQ(script.failures[0].times, 1);
    EXPECT_EQ(script.params.firmware, 0x0200);
    EXPECT_EQ(script.params.endByte, 0);
    EXPECT_EQ(script.logPath, "/tmp/some log.txt");
    // No library line was given, so this checks that a script means a loaded library by default.
    EXPECT_EQ(script.library, FtdiLoadResult::Loaded);
}

TEST(FtdiSimulationScriptTest, FormattedScriptReadsBackTheSame)
{
    auto script = ParseOrFail("library unusable\ndevice type=7 description=\"Quad\" serial=Q\n"
                              "fail call=Open status=3\nlog /x/y\n");
    // The values chosen here differ from the defaults where it matters: a library state other than
    // Loaded, a device, a failure and a log path. Each would be noticed if the formatter left it
    // out.
    auto again = ParseOrFail(FormatFtdiSimulationScript(script));
    EXPECT_EQ(again.library, FtdiLoadResult::Unusable);
    ASSERT_EQ(again.devices.size(), 1u);
    EXPECT_EQ(again.devices[0].description, "Quad");
    EXPECT_EQ(again.failures[0].status, FtdiStatus::DeviceNotOpened);
    EXPECT_EQ(again.logPath, "/x/y");
}

TEST(FtdiSimulationScriptTest, DamagedScriptsAreRefusedWithTheLine)
{
    // Each text holds one faulty directive. The long description has 64 characters, which with its
    // terminating NUL would need 65 bytes in the 64-byte field of FtdiDeviceNode.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"unknown directive", "devices type=5\n"},
        {"unterminated quote", "device description=\"open\n"},
        {"type not a number", "device type=five\n"},
        {"description longer than its field",
         "device description=\"0123456789012345678901234567890123456789012345678901234567890123\"\n"},
        {"fail without call", "fail status=4\n"},
        {"zero status is no failure", "fail call=Open status=0\n"},
        {"params byte out of range", "params break=256\n"},
        {"library word unknown", "library maybe\n"},
        {"log without path", "log   \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtdiSimulationScript script;
        std::string error;
        EXPECT_FALSE(ParseFtdiSimulationScript(std::string("# ok\n") + c.text, script, error));
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

TEST(FtdiSimulationLoadTest, ScriptOfOurOwnIsHonoured)
{
    ScratchFolder folder{"ftdi-sim"};
    std::string log = folder.File("calls.log");
    // The script is written first and the variable then holds its path. LoadFtdiDriver must come
    // after this line because it finds the script through the variable.
    ScopedEnv env(FTDI_SIMULATION_ENV, folder.Write("script", "device type=0 description=\"A\"\nlog " + log + "\n"));
    FtdiLoad load = LoadFtdiDriver();
    ASSERT_EQ(load.result, FtdiLoadResult::Loaded) << load.detail;
    uint32_t count = 0;
    EXPECT_EQ(load.driver->CreateDeviceList(count), FtdiStatus::Ok);
    EXPECT_EQ(count, 1u);
    std::vector<FtdiLoggedCall> calls;
    // The log is read while the driver is still alive, so an entry has to reach the file by the
    // time its call returns, not when the driver is destroyed.
    ASSERT_TRUE(ReadFtdiCallLog(log, calls));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].call, "CreateDeviceList");
    // The driver runs inside the test, so the logged process is the test's own. With engines in
    // separate processes this field tells their calls apart.
    EXPECT_EQ(calls[0].pid, getpid());
}

TEST(FtdiSimulationLoadTest, LibraryAbsentAndUnusableAreToldApart)
{
    ScratchFolder folder{"ftdi-sim"};
    const struct {
        const char* word;
        FtdiLoadResult expected;
    } cases[] = {{"absent", FtdiLoadResult::Absent}, {"unusable", FtdiLoadResult::Unusable}};
    // The word serves both as the script's file name and as its library state. Neither state may
    // hand out a driver, so callers can tell them apart only by the result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        ScopedEnv env(FTDI_SIMULATION_ENV, folder.Write(c.word, std::string("library ") + c.word + "\n"));
        FtdiLoad load = LoadFtdiDriver();
        EXPECT_EQ(load.result, c.expected);
        EXPECT_EQ(load.driver, nullptr);
    }
}

TEST(FtdiSimulationLoadTest, SymlinkedScriptIsNotHonoured)
{
    ScratchFolder folder{"ftdi-sim"};
    std::string real = folder.Write("real", "device type=0 description=\"A\"\n");
    // The link's target is a valid script owned by the same user, so the link itself is the only
    // ground for refusal. The reason must name the link's path.
    std::string link = folder.File("link");
    fs::create_symlink(real, link);
    ScopedEnv env(FTDI_SIMULATION_ENV, link);
    FtdiSimulationScript script;
    std::string reason;
    EXPECT_FALSE(LoadFtdiSimulationFromEnvironment(script, reason));
    EXPECT_NE(reason.find(link), std::string::npos) << reason;
}

TEST(FtdiSimulationLoadTest, ScriptOrLogOfAnotherUserIsNotHonoured)
{
    // Only root may give a file away with chown, so the test is skipped for ordinary users instead
    // of failing.
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    ScratchFolder folder{"ftdi-sim"};
    std::string foreign = folder.Write("foreign", "device type=0 description=\"A\"\n");
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    std::string foreignLog = folder.Write("foreign.log", "");
    ASSERT_EQ(chown(foreignLog.c_str(), 65534, 65534), 0);
    // The second case is a script this user does own, but its log line names an existing file of
    // another owner. Checking the script's owner alone would let this one through.
    std::string ownWithForeignLog = folder.Write("own", "log " + foreignLog + "\n");
    for (const std::string& path : {foreign, ownWithForeignLog}) {
        SCOPED_TRACE(path);
        ScopedEnv env(FTDI_SIMULATION_ENV, path);
        FtdiSimulationScript script;
        std::string reason;
        EXPECT_FALSE(LoadFtdiSimulationFromEnvironment(script, reason));
        EXPECT_NE(reason.find("owned by this user"), std::string::npos) << reason;
    }
}

TEST(FtdiSimulationLoadTest, FolderIsNotAScript)
{
    ScratchFolder folder{"ftdi-sim"};
    // The path exists and belongs to this user, so the refusal has to come from its being a
    // directory.
    fs::create_directory(folder.File("dir"));
    ScopedEnv env(FTDI_SIMULATION_ENV, folder.File("dir"));
    FtdiSimulationScript script;
    std::string reason;
    EXPECT_FALSE(LoadFtdiSimulationFromEnvironment(script, reason));
}

// The widget's request for its parameters (label 3), as DrivexP writes it.
constexpr uint8_t PARAMS_REQUEST[8] = {0x7E, 0x03, 0x02, 0x00, 0x00, 0x00, 0xE7, 0x00};

// Gives each test its own scratch folder and call log. Make builds a driver that logs to m_log,
// and Calls reads that log back at any point in the test.
class SimulatedDriverTest : public ::testing::Test {
protected:
    // Writes the whole request in a single call. The ASSERT inside ends only this helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    static void RequestParams(FtdiDriver& driver, FtdiHandle handle)
    {
        uint32_t written = 0;
        ASSERT_EQ(driver.Write(handle, PARAMS_REQUEST, sizeof PARAMS_REQUEST, written), FtdiStatus::Ok);
    }

    std::unique_ptr<FtdiDriver> Make(const std::string& text)
    {
        // The log directive is appended as a line of its own, so a text that is not empty must end
        // with a newline.
        auto script = ParseOrFail(text + "log " + m_log + "\n");
        return MakeSimulatedFtdiDriver(script);
    }
    std::vector<FtdiLoggedCall> Calls()
    {
        std::vector<FtdiLoggedCall> calls;
        std::string error;
        // A log that cannot be read is recorded as a failure, yet the calls are still returned;
        // tests check the size before they index into them.
        EXPECT_TRUE(ReadFtdiCallLog(m_log, calls, &error)) << error;
        return calls;
    }

    ScratchFolder m_folder{"ftdi-sim"};
    // Must stay declared after m_folder, because members are initialised in declaration order and
    // this initialiser uses the folder.
    std::string m_log = m_folder.File("calls.log");
};

TEST_F(SimulatedDriverTest, DeviceListHoldsTheScriptedNodes)
{
    auto driver = Make("device type=5 description=\"DMX USB PRO Mk2\" serial=EN42 id=0x04036001 location=7\n"
                       "device type=0 description=\"FT232BM\"\n");
    uint32_t count = 0;
    ASSERT_EQ(driver->CreateDeviceList(count), FtdiStatus::Ok);
    ASSERT_EQ(count, 2u);
    FtdiDeviceNode nodes[2];
    // The count goes in as the room in nodes, so the value from CreateDeviceList has to match the
    // array's two entries; the ASSERT above secures that.
    ASSERT_EQ(driver->GetDeviceList(nodes, count), FtdiStatus::Ok);
    EXPECT_EQ(nodes[0].type, 5u);
    EXPECT_STREQ(nodes[0].description, "DMX USB PRO Mk2");
    EXPECT_STREQ(nodes[0].serialNumber, "EN42");
    EXPECT_EQ(nodes[0].id, 0x04036001u);
    EXPECT_EQ(nodes[0].locationId, 7u);
    // Nothing has been opened yet, so the opened flag must be clear. The next test checks the same
    // field after an Open.
    EXPECT_EQ(nodes[0].flags, 0u);
    EXPECT_EQ(nodes[1].type, 0u);
    uint32_t listed = 0;
    EXPECT_EQ(driver->ListDeviceCount(listed), FtdiStatus::Ok);
    EXPECT_EQ(listed, 2u);
}

TEST_F(SimulatedDriverTest, OpenFindsOnlyAttachedDevicesAndOnlyOnce)
{
    auto driver = Make("device type=0 description=\"A\"\n");
    FtdiHandle first = nullptr;
    FtdiHandle again = nullptr;
    FtdiHandle missing = nullptr;
    EXPECT_EQ(driver->Open(0, first), FtdiStatus::Ok);
    // A device that is already open answers DeviceNotOpened, while an index past the list answers
    // DeviceNotFound. Both leave the caller's handle null.
    EXPECT_EQ(driver->Open(0, again), FtdiStatus::DeviceNotOpened);
    EXPECT_EQ(driver->Open(1, missing), FtdiStatus::DeviceNotFound);
    EXPECT_EQ(again, nullptr);
    FtdiDeviceNode node;
    uint32_t count = 1;
    ASSERT_EQ(driver->GetDeviceList(&node, count), FtdiStatus::Ok);
    EXPECT_EQ(node.flags, FTDI_NODE_FLAG_OPENED);
    EXPECT_EQ(driver->Close(first), FtdiStatus::Ok);
    // A closed handle must be recognised as stale. The purge mask 3 below is valid (receive and
    // transmit), so InvalidHandle there can come only from the handle.
    EXPECT_EQ(driver->Close(first), FtdiStatus::InvalidHandle);
    EXPECT_EQ(driver->Purge(first, 3), FtdiStatus::InvalidHandle);
}

TEST_F(SimulatedDriverTest, NoDeviceMeansOpenFails)
{
    auto driver = Make("");
    // Starts at 9 so that the check for 0 proves the driver wrote the count. An empty list is a
    // successful answer, not an error.
    uint32_t count = 9;
    EXPECT_EQ(driver->CreateDeviceList(count), FtdiStatus::Ok);
    EXPECT_EQ(count, 0u);
    FtdiHandle handle = nullptr;
    EXPECT_EQ(driver->Open(0, handle), FtdiStatus::DeviceNotFound);
}

TEST_F(SimulatedDriverTest, InjectedFailureHitsTheChosenCallsOnly)
{
    // after=1 lets the first Write through and times=2 fails the next two, so the four writes give
    // Ok, IoError, IoError, Ok. Open is not counted, since the rule names Write.
    auto driver = Make("device type=0 description=\"A\"\nfail call=Write status=4 after=1 times=2\n");
    FtdiHandle handle = nullptr;
    ASSERT_EQ(driver->Open(0, handle), FtdiStatus::Ok);
    const uint8_t byte = 0x55;
    std::vector<FtdiStatus> results;
    for (int i = 0; i < 4; ++i) {
        uint32_t written = 0;
        results.push_back(driver->Write(handle, &byte, 1, written));
        EXPECT_EQ(written, results.back() == FtdiStatus::Ok ? 1u : 0u);
    }
    EXPECT_EQ(results,
              (std::vector<FtdiStatus>{FtdiStatus::Ok, FtdiStatus::IoError, FtdiStatus::IoError, FtdiStatus::Ok}));
    EXPECT_EQ(driver->ClearRts(handle), FtdiStatus::Ok);
    auto calls = Calls();
    // One Open, four Writes and one ClearRts make six entries. Index 1 is the write that succeeded
    // and keeps its byte; index 2 is the first failed one, logged with its status but without
    // data.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[2].call, "Write");
    EXPECT_EQ(calls[2].status, FtdiStatus::IoError);
    EXPECT_TRUE(calls[2].data.empty());
    EXPECT_EQ(calls[1].data, std::vector<uint8_t>{0x55});
}

TEST_F(SimulatedDriverTest, InjectedOpenFailureLeavesNothingOpen)
{
    auto driver = Make("device type=0 description=\"A\"\nfail call=Open status=2 times=1\n");
    FtdiHandle handle = nullptr;
    EXPECT_EQ(driver->Open(0, handle), FtdiStatus::DeviceNotFound);
    EXPECT_EQ(handle, nullptr);
    // The single injected failure is used up, so this Open reaches the device. Had the failed call
    // marked it as open, the answer would be DeviceNotOpened.
    EXPECT_EQ(driver->Open(0, handle), FtdiStatus::Ok);
}

TEST_F(SimulatedDriverTest, WidgetAnswersAParameterRequest)
{
    auto driver = Make("device type=5 description=\"DMX USB PRO\"\nparams firmware=0x0144 break=9 mab=1 rate=40\n");
    FtdiHandle handle = nullptr;
    ASSERT_EQ(driver->Open(0, handle), FtdiStatus::Ok);
    uint8_t buffer[10] = {};
    uint32_t read = 0;
    // An empty receive buffer is a success with zero bytes, so a caller must look at the count and
    // not just the status.
    EXPECT_EQ(driver->Read(handle, buffer, sizeof buffer, read), FtdiStatus::Ok);
    EXPECT_EQ(read, 0u) << "no reply before a request";
    ASSERT_NO_FATAL_FAILURE(RequestParams(*driver, handle));
    ASSERT_EQ(driver->Read(handle, buffer, sizeof buffer, read), FtdiStatus::Ok);
    ASSERT_EQ(read, 10u);
    // Start byte, label 3, length 5 with the low byte first, then the five data bytes and the end
    // byte. Firmware 0x0144 also travels low byte first, as 0x44 0x01, followed by break 9, mark 1
    // and rate 40.
    const uint8_t expected[10] = {0x7E, 0x03, 0x05, 0x00, 0x44, 0x01, 9, 1, 40, 0xE7};
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), std::vector<uint8_t>(expected, expected + 10));
}

TEST_F(SimulatedDriverTest, PurgeDropsAnUnreadReply)
{
    auto driver = Make("device type=5 description=\"DMX USB PRO\"\n");
    FtdiHandle handle = nullptr;
    ASSERT_EQ(driver->Open(0, handle), FtdiStatus::Ok);
    ASSERT_NO_FATAL_FAILURE(RequestParams(*driver, handle));
    // The reply is already waiting when the purge runs, so the empty read below shows that purging
    // discards it.
    ASSERT_EQ(driver->Purge(handle, FTDI_PURGE_RX | FTDI_PURGE_TX), FtdiStatus::Ok);
    uint8_t buffer[10];
    uint32_t read = 0;
    ASSERT_EQ(driver->Read(handle, buffer, sizeof buffer, read), FtdiStatus::Ok);
    EXPECT_EQ(read, 0u);
}

TEST_F(SimulatedDriverTest, ScriptedEndByteGivesADamagedReply)
{
    auto driver = Make("device type=5 description=\"DMX USB PRO\"\nparams end=0x00\n");
    FtdiHandle handle = nullptr;
    ASSERT_EQ(driver->Open(0, handle), FtdiStatus::Ok);
    ASSERT_NO_FATAL_FAILURE(RequestParams(*driver, handle));
    uint8_t buffer[10] = {};
    uint32_t read = 0;
    ASSERT_EQ(driver->Read(handle, buffer, sizeof buffer, read), FtdiStatus::Ok);
    ASSERT_EQ(read, 10u);
    // Only the closing byte is replaced; the reply keeps its full ten bytes. A reader must
    // therefore check the end byte to notice the damage, because the length looks right.
    EXPECT_EQ(buffer[9], 0x00);
}

TEST_F(SimulatedDriverTest, LineSettingsAreCheckedAndLogged)
{
    auto driver = Make("device type=0 description=\"A\"\n");
    FtdiHandle handle = nullptr;
    ASSERT_EQ(driver->Open(0, handle), FtdiStatus::Ok);
    EXPECT_EQ(driver->SetDivisor(handle, 12), FtdiStatus::Ok);
    // Divisor 0 has its own status, InvalidBaudRate, whereas bad framing or an unknown purge bit
    // (mask 4) answers InvalidParameter.
    EXPECT_EQ(driver->SetDivisor(handle, 0), FtdiStatus::InvalidBaudRate);
    EXPECT_EQ(driver->SetDataCharacteristics(handle, FTDI_BITS_8, FTDI_STOP_BITS_2, FTDI_PARITY_NONE), FtdiStatus::Ok);
    EXPECT_EQ(driver->SetDataCharacteristics(handle, 9, FTDI_STOP_BITS_2, FTDI_PARITY_NONE),
              FtdiStatus::InvalidParameter);
    EXPECT_EQ(driver->SetTimeouts(handle, 120, 100), FtdiStatus::Ok);
    EXPECT_EQ(driver->Purge(handle, 4), FtdiStatus::InvalidParameter);
    auto calls = Calls();
    // Refused calls are logged too, so the seven entries are Open, two SetDivisor, two
    // SetDataCharacteristics, SetTimeouts and Purge. In args the device index comes first,
    // followed by the call's own parameters.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[1].call, "SetDivisor");
    EXPECT_EQ(calls[1].args, (std::vector<int64_t>{0, 12}));
    EXPECT_EQ(calls[3].args, (std::vector<int64_t>{0, 8, 2, 0}));
    EXPECT_EQ(calls[5].args, (std::vector<int64_t>{0, 120, 100}));
    // Equal times are allowed because two calls may fall on the same clock reading; only going
    // backwards is wrong.
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_GE(calls[i].monotonicNs, calls[i - 1].monotonicNs);
}

TEST_F(SimulatedDriverTest, OpenDmxFramesRebuildFromTheLog)
{
    auto driver = Make("device type=0 description=\"A\"\n");
    FtdiHandle handle = nullptr;
    ASSERT_EQ(driver->Open(0, handle), FtdiStatus::Ok);
    // Slot 0 is the start code and slots 1 to 512 are levels, hence 513 bytes and an index of 512
    // for the last channel.
    std::vector<uint8_t> frame(513, 0);
    for (int n = 0; n < 3; ++n) {
        // Gives 0, 100 and 200, which fit in a byte and differ from frame to frame, so a lost,
        // repeated or reordered frame would show.
        frame[1] = static_cast<uint8_t>(n * 100);
        frame[512] = 0xFF;
        uint32_t written = 0;
        ASSERT_EQ(driver->SetBreakOn(handle), FtdiStatus::Ok);
        ASSERT_EQ(driver->SetBreakOff(handle), FtdiStatus::Ok);
        ASSERT_EQ(driver->Write(handle, frame.data(), 513, written), FtdiStatus::Ok);
    }
    OpenDmxStream stream = RebuildOpenDmxStream(Calls());
    ASSERT_EQ(stream.frames.size(), 3u);
    EXPECT_EQ(stream.writesWithoutBreak, 0u);
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(stream.frames[n].slots.size(), 513u);
        EXPECT_EQ(stream.frames[n].slots[0], 0);
        EXPECT_EQ(stream.frames[n].slots[1], n * 100);
        EXPECT_EQ(stream.frames[n].slots[512], 0xFF);
    }
    // Periods lie between neighbouring frames, so three frames give two.
    EXPECT_EQ(stream.PeriodsNs().size(), 2u);
}

}  // namespace
}  // namespace ftdi
