#pragma once
// The console's network in a test, in private namespaces with Panelkit's real service: the kit
// loaded and bound, the network detected inside the console's namespace and marked available,
// the setup enabled on the default OSC ports, and the start-up opening run inside that namespace.
#include "console/setup/NetworkServiceLink.h"
#include "console/setup/NetworkSetup.h"

#include "syslib/testsupport/NetworkTestSupport.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace consolenet::testing {

class ConsoleNetworkFixture : public ui::testing::GuiTest {
protected:
    // The namespaces are named from prefix; the test is skipped where none can be made.
    void SetUpNetwork(const char* prefix)
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        std::string error;
        ASSERT_TRUE(kit.Load(&error)) << error;
        if (!net.Create(prefix, &error))
            GTEST_SKIP() << "no network namespace can be made here: " << error;
        ASSERT_TRUE(BindNetworkServiceCalls(kit.module.NativeHandle(), calls, &error)) << error;
        ASSERT_EQ(kit.QZDC_InitQZDlgCtrl("Brevantor", ui::kNoWindow, 0), 1);
        ASSERT_EQ(kit.QZNSNV_Initialize(), 1);
        ASSERT_EQ(kit.QZNSNV_SetMainParams(window.Handle()), 1);
        int detected = 0;
        ASSERT_TRUE(net.console.RunInside([&] { detected = kit.QZNSNV_DetectNetwork(); }));
        ASSERT_EQ(detected, 1);
        ConsoleNetwork().NetworkAvailable.store(1);
        setup.networkMode = NETWORK_MODE_ENABLED;
        setup.oscSendPort = DEFAULT_OSC_SEND_PORT;
        setup.oscReceivePort = DEFAULT_OSC_RECEIVE_PORT;
        setup.oscFlags = DEFAULT_OSC_FLAGS;
    }
    void TearDownNetwork()
    {
        ConsoleNetwork().NetworkAvailable.store(0);
        if (kit.QZNSNV_CloseNetwork) {
            kit.QZNSNV_CloseNetwork();
            kit.QZNSNV_CleanUp();
        }
        ui::PumpEvents(10);
    }
    // A permanent neighbour in the console's namespace, so that nothing waits on address resolution.
    void SeedNeighbour(const char* address)
    {
        std::string error;
        ASSERT_TRUE(net.console.Ip(
            {"neigh", "replace", address, "lladdr", "02:00:00:00:00:09", "dev", "con0", "nud", "permanent"}, &error))
            << error;
    }
    // The start-up opening on the user-interface thread (its warning is a window), which enters the
    // console's namespace for the while, so that the table it reads and the sockets it makes are there.
    bool ApplyInsideConsole(uint64_t* status)
    {
        const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int there = open(("/var/run/netns/" + net.console.Name()).c_str(), O_RDONLY | O_CLOEXEC);
        bool applied = false;
        if (home >= 0 && there >= 0 && setns(there, CLONE_NEWNET) == 0) {
            kit.QZNSNV_RefreshNetwork();
            applied = ApplyNetworkSetup(setup.adapterIndex, setup, calls, status);
            EXPECT_EQ(setns(home, CLONE_NEWNET), 0);
        } else {
            ADD_FAILURE() << "cannot enter " << net.console.Name();
        }
        if (home >= 0)
            close(home);
        if (there >= 0)
            close(there);
        return applied;
    }

    panelkit::testing::NetworkExports kit;
    panelkit::testing::ConsoleAndPeer net;
    panelkit::testing::NoticeWindow window;
    NetworkServiceCalls calls;
    NetworkSetup setup{};
};

}  // namespace consolenet::testing
