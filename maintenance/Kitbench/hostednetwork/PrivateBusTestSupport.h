#pragma once
// Test support: a system bus of the test's own with one of python3-dbusmock's templates on it.
#include "netsvc/testkit/TestNetworkNamespace.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kitbench::testing {

using netsvc::testing::BackgroundProgram;
using netsvc::testing::RunProgram;

// gdbus's text of an empty object list.
inline constexpr const char* NO_OBJECTS = "(<@ao []>,)";

// A system bus of the test's own (a private dbusmock daemon) with one of python3-dbusmock's
// templates on it, driven by gdbus.
class MockOnPrivateBus {
public:
    MockOnPrivateBus(std::string templateName, std::string busName, std::string objectPath)
        : m_template(std::move(templateName)), m_name(std::move(busName)), m_path(std::move(objectPath))
    {
    }
    ~MockOnPrivateBus()
    {
        m_mock.Stop();
        m_bus.Stop();
    }
    // Ready once readyProperty of the main object's interface can be read.
    bool Start(const std::string& folder, const std::string& readyProperty, std::string& error)
    {
        if (!m_bus.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                         folder + "/bus.log") ||
            !m_bus.WaitForLog("unix:", 10000)) {
            error = "no private bus: " + m_bus.Log();
            return false;
        }
        std::istringstream lines(m_bus.Log());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("unix:", 0) == 0)
                m_address = line;
        if (!m_mock.Start(
                {"env", Environment(), "/usr/bin/python3", "-m", "dbusmock", "--system", "--template", m_template},
                folder + "/mock.log")) {
            error = "dbusmock did not start";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (Property(readyProperty).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        error = "the mock did not answer: " + m_mock.Log();
        return !Property(readyProperty).empty();
    }
    std::string Environment() const { return "DBUS_SYSTEM_BUS_ADDRESS=" + m_address; }
    // gdbus's text of a property of the main object, "" when it cannot be read.
    std::string Property(const std::string& name, const std::string& path = "", const std::string& iface = "") const
    {
        return Call(path.empty() ? m_path : path, "org.freedesktop.DBus.Properties.Get",
                    {iface.empty() ? m_name : iface, name});
    }
    bool SetProperty(const std::string& name, const std::string& value) const
    {
        return Call(m_path, "org.freedesktop.DBus.Properties.Set", {m_name, name, value}) == "()";
    }
    // A method on an object; gdbus's text of the answer, "" when it failed.
    std::string Call(const std::string& path, const std::string& method, const std::vector<std::string>& args) const
    {
        std::vector<std::string> full = {"env",  Environment(), "gdbus", "call", "--system", "-d",
                                         m_name, "-o",          path,    "-m",   method};
        full.insert(full.end(), args.begin(), args.end());
        std::string output;
        if (RunProgram(full, &output) != 0)
            return "";
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }
    std::string Log() const { return m_mock.Log(); }
    // A method of the mock answered with a D-Bus error from now on.
    bool Refuse(const std::string& path, const std::string& iface, const std::string& method,
                const std::string& inSignature, const std::string& outSignature) const
    {
        return Call(path, "org.freedesktop.DBus.Mock.AddMethod",
                    {iface, method, inSignature, outSignature,
                     "raise dbus.exceptions.DBusException('refused', "
                     "name='org.freedesktop.DBus.Error.AccessDenied')"}) == "()";
    }

private:
    std::string m_template, m_name, m_path, m_address;
    BackgroundProgram m_bus, m_mock;
};

// python3-dbusmock's power profile daemon, which offers power-saver, balanced and performance and
// starts on balanced.
class PowerProfilesOnPrivateBus : public MockOnPrivateBus {
public:
    PowerProfilesOnPrivateBus()
        : MockOnPrivateBus("power_profiles_daemon", "net.hadess.PowerProfiles", "/net/hadess/PowerProfiles")
    {
    }
    bool Start(const std::string& folder, std::string& error)
    {
        return MockOnPrivateBus::Start(folder, "ActiveProfile", error);
    }
};

// NetworkManager as python3-dbusmock plays it, with one Wi-Fi device able to be an access point.
class NetworkManagerOnPrivateBus : public MockOnPrivateBus {
public:
    NetworkManagerOnPrivateBus()
        : MockOnPrivateBus("networkmanager", "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager")
    {
    }
    bool Start(const std::string& folder, std::string& error)
    {
        if (!MockOnPrivateBus::Start(folder, "Version", error))
            return false;
        error = "no Wi-Fi device: " + Log();
        return !Call("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock.AddWiFiDevice",
                     {"wifi0", "wlan0", "30"})
                    .empty();
    }
    std::string Profiles() const
    {
        return Property("Connections", "/org/freedesktop/NetworkManager/Settings",
                        "org.freedesktop.NetworkManager.Settings");
    }
    std::string ActiveConnections() const { return Property("ActiveConnections"); }
};

}  // namespace kitbench::testing
