// The virtual WiFi network against NetworkManager as python3-dbusmock plays it, on a system bus
// of the test's own (the bus connection is the module's own, so the bus may end before the test).
#include "maintenance/Kitbench/hostednetwork/HostedNetwork.h"
#include "maintenance/Kitbench/hostednetwork/PrivateBusTestSupport.h"

#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace kitbench {
namespace {

namespace fs = std::filesystem;
using testing::NetworkManagerOnPrivateBus;
using testing::NO_OBJECTS;

// Each test gets its own bus, mock and scratch folder. m_bus aims the module at that bus through
// the environment, so the functions under test are called just as the program calls them.
class HostedNetworkOnMock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing program skips the test instead of failing it. TearDown runs after a skip too,
        // so it has to cope with an empty m_bus and m_folder.
        for (const char* program : {"dbus-daemon", "gdbus", "/usr/bin/python3"})
            if (netsvc::testing::RunProgram({"sh", "-c", std::string("command -v ") + program}) != 0)
                GTEST_SKIP() << program << " is needed";
        m_folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("hosted-network");
        fs::create_directories(m_folder);
        std::string error;
        ASSERT_TRUE(m_nm.Start(m_folder, error)) << error;
        // Environment() yields NAME=value for the env program, while ScopedEnv takes the two
        // apart; the prefix is cut off here.
        m_bus.emplace("DBUS_SYSTEM_BUS_ADDRESS",
                      m_nm.Environment().substr(std::string("DBUS_SYSTEM_BUS_ADDRESS=").size()));
    }
    void TearDown() override
    {
        m_bus.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    std::string m_folder;
    NetworkManagerOnPrivateBus m_nm;
    std::optional<platform::test::ScopedEnv> m_bus;
};

TEST_F(HostedNetworkOnMock, MadeStartedStoppedAndRemoved)
{
    // The mock already has a Wi-Fi device, wlan0; what is missing is the profile, so the state is
    // unavailable and not idle.
    EXPECT_EQ(QueryHostedNetworkState(), WifiState::Unavailable);
    EXPECT_EQ(DeleteHostedNetwork(), WifiResult::Done) << "nothing to stop or remove";
    ASSERT_EQ(CreateHostedNetwork("zepharinodu"), WifiResult::Done) << m_nm.Log();
    EXPECT_EQ(QueryHostedNetworkState(), WifiState::Active);
    // The mock logs the arguments of the calls it receives, which lets the settings sent over the
    // bus be checked as text.
    EXPECT_NE(m_nm.Log().find("\"autoconnect\": False"), std::string::npos) << m_nm.Log();
    EXPECT_NE(m_nm.Log().find("\"mode\": \"ap\""), std::string::npos);
    EXPECT_NE(m_nm.Log().find("\"method\": \"shared\""), std::string::npos);
    // A second creation replaces the first.
    ASSERT_EQ(CreateHostedNetwork("zepharinodu"), WifiResult::Done) << m_nm.Log();
    // Had the first profile survived, two paths would be listed here.
    EXPECT_EQ(m_nm.Profiles(), "(<[objectpath '/org/freedesktop/NetworkManager/Settings/0']>,)");
    EXPECT_EQ(DeleteHostedNetwork(), WifiResult::Done);
    EXPECT_EQ(m_nm.Profiles(), NO_OBJECTS);
    EXPECT_EQ(m_nm.ActiveConnections(), NO_OBJECTS);
    EXPECT_EQ(QueryHostedNetworkState(), WifiState::Unavailable);
}

TEST_F(HostedNetworkOnMock, AKeyThatIsNoPassPhraseIsRefusedBeforeNetworkManagerIsAsked)
{
    // Seven characters are one too few and 64 one too many. The last two keys have a valid length,
    // 9 and 8, and fail only by a character: a byte above ASCII and a tab.
    for (const std::string& key :
         {std::string("abc1234"), std::string(64, 'k'), std::string("caf\xe9-caf\xe9"), std::string("tab\tkey1")}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(CreateHostedNetwork(key), WifiResult::CreationError);
    }
    EXPECT_EQ(m_nm.Log().find("AddConnection"), std::string::npos) << m_nm.Log();
    EXPECT_TRUE(IsUsableNetworkKey(std::string(63, 'k')));
    EXPECT_TRUE(IsUsableNetworkKey("8 chars!"));
}

TEST_F(HostedNetworkOnMock, ARefusedStopKeepsTheProfile)
{
    ASSERT_EQ(CreateHostedNetwork("zepharinodu"), WifiResult::Done) << m_nm.Log();
    // The signature "o" is the single object path DeactivateConnection takes. Only the stop is
    // refused, so a profile that disappeared would mean the result of the stop was ignored.
    ASSERT_TRUE(m_nm.Refuse("/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager", "DeactivateConnection",
                            "o", ""));
    EXPECT_EQ(DeleteHostedNetwork(), WifiResult::DeletionError);
    EXPECT_NE(m_nm.Profiles(), NO_OBJECTS);
}

// Without the fixture this needs neither dbus-daemon nor the mock, so it also runs where the other
// tests skip.
TEST(HostedNetwork, WithoutASystemBusNothingIsDone)
{
    platform::test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS",
                                  "unix:path=" + platform::test::ScratchFolder() + "/no-system-bus");
    EXPECT_EQ(CreateHostedNetwork("zepharinodu"), WifiResult::SystemError);
    EXPECT_EQ(DeleteHostedNetwork(), WifiResult::SystemError);
    EXPECT_EQ(QueryHostedNetworkState(), WifiState::Unknown);
}

}  // namespace
}  // namespace kitbench
