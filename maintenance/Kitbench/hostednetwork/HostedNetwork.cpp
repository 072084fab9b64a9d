/*
 * Makes, removes and looks up one WiFi access point through NetworkManager's client library. Each
 * public function opens a client of its own and finds the network again by its name, so no state
 * is kept between calls. The library's asynchronous calls are turned into waiting ones: a helper
 * starts the call with a PendingCall, WaitForCall runs the main context until CallEnded has stored
 * the result, and the helper then finishes and frees it. Callers must therefore expect other
 * events of the main context to be handled while these functions wait.
 */
#include "maintenance/Kitbench/hostednetwork/HostedNetwork.h"

#include "maintenance/Kitbench/hostednetwork/SystemBus.h"

#include "platform/PumpedWait.h"
#include "platform/RegistryPath.h"
#include "platform/RegistryStore.h"

#include <NetworkManager.h>

#include <cstring>
#include <vector>

namespace kitbench {
namespace {

// One asynchronous call's end. A call that outlives its wait is abandoned to its callback, which
// then frees it: the stack of the waiting function is gone by then.
struct PendingCall {
    GCancellable* cancellable = g_cancellable_new();
    GAsyncResult* result = nullptr;
    // Decides who frees the object: the waiting helper while false, CallEnded once it is true.
    bool abandoned = false;
    ~PendingCall()
    {
        if (result)
            g_object_unref(result);
        g_object_unref(cancellable);
    }
};

void CallEnded(GObject*, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<PendingCall*>(data);
    if (call->abandoned) {
        delete call;
        return;
    }
    // The library drops its own reference after the callback returns, so one is kept for the
    // finish call.
    call->result = G_ASYNC_RESULT(g_object_ref(result));
}

// Waits for the call's end, running the main context meanwhile; false (the call cancelled and
// abandoned) past the limit.
bool WaitForCall(PendingCall*& call, int timeoutMs)
{
    // The lambda handles all events that are ready without blocking, then looks for the result. It
    // holds its own copy of the pointer.
    const bool ended = platform::WaitPumping(timeoutMs, [call] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return call->result != nullptr;
    });
    if (!ended) {
        // The flag is set before cancelling, so the callback that follows finds it and frees the
        // object. Setting the caller's pointer to null keeps the helper from touching it after
        // that.
        call->abandoned = true;
        g_cancellable_cancel(call->cancellable);
        call = nullptr;
    }
    return ended;
}

// The client of a running NetworkManager, on a bus connection of its own; null without a system
// bus or NetworkManager.
NMClient* ConnectNetworkManager()
{
    GDBusConnection* bus = OpenSystemBus();
    if (bus == nullptr)
        return nullptr;
    auto* client = static_cast<NMClient*>(
        g_initable_new(NM_TYPE_CLIENT, nullptr, nullptr, NM_CLIENT_DBUS_CONNECTION, bus, nullptr));
    // The client holds its own reference to the connection, so this one can go whether or not the
    // client was made.
    g_object_unref(bus);
    // A client object can be created while the daemon is not running, so a non-null client is not
    // proof enough.
    if (client && !nm_client_get_nm_running(client)) {
        g_object_unref(client);
        client = nullptr;
    }
    return client;
}

class Client {
public:
    Client() : m_client(ConnectNetworkManager()) {}
    ~Client()
    {
        if (m_client)
            g_object_unref(m_client);
    }
    // A copy would release the same client twice.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    NMClient* get() const { return m_client; }

private:
    NMClient* m_client;
};

// The pointers are borrowed and live no longer than the client. They are copied into a vector
// because removing a profile runs the main context, which can change the client's own list during
// the caller's loop. Several profiles of the same name are all returned.
std::vector<NMRemoteConnection*> Profiles(NMClient* client)
{
    std::vector<NMRemoteConnection*> found;
    const GPtrArray* all = nm_client_get_connections(client);
    for (guint i = 0; all && i < all->len; ++i) {
        auto* profile = NM_REMOTE_CONNECTION(g_ptr_array_index(all, i));
        const char* id = nm_connection_get_id(NM_CONNECTION(profile));
        if (id && std::strcmp(id, HOSTED_NETWORK_NAME) == 0)
            found.push_back(profile);
    }
    return found;
}

// Gives the first match, borrowed from the client; the caller must not unref it.
NMActiveConnection* ActiveNetwork(NMClient* client)
{
    const GPtrArray* all = nm_client_get_active_connections(client);
    for (guint i = 0; all && i < all->len; ++i) {
        auto* active = NM_ACTIVE_CONNECTION(g_ptr_array_index(all, i));
        const char* id = nm_active_connection_get_id(active);
        if (id && std::strcmp(id, HOSTED_NETWORK_NAME) == 0)
            return active;
    }
    return nullptr;
}

NMDevice* AccessPointDevice(NMClient* client)
{
    const GPtrArray* all = nm_client_get_devices(client);
    for (guint i = 0; all && i < all->len; ++i) {
        auto* device = NM_DEVICE(g_ptr_array_index(all, i));
        // The type is tested first because the capabilities exist only on WiFi devices. The first
        // device able to be an access point is taken, and a wired or client-only one is passed
        // over.
        if (NM_IS_DEVICE_WIFI(device) &&
            (nm_device_wifi_get_capabilities(NM_DEVICE_WIFI(device)) & NM_WIFI_DEVICE_CAP_AP))
            return device;
    }
    return nullptr;
}

bool Deactivate(NMClient* client, NMActiveConnection* active, int timeoutMs)
{
    auto* call = new PendingCall;
    nm_client_deactivate_connection_async(client, active, call->cancellable, CallEnded, call);
    // On a timeout the call belongs to its callback, so there is nothing to finish or delete here.
    // The other helpers below follow the same pattern.
    if (!WaitForCall(call, timeoutMs))
        return false;
    const bool ok = nm_client_deactivate_connection_finish(client, call->result, nullptr);
    delete call;
    return ok;
}

bool Remove(NMRemoteConnection* profile, int timeoutMs)
{
    auto* call = new PendingCall;
    nm_remote_connection_delete_async(profile, call->cancellable, CallEnded, call);
    if (!WaitForCall(call, timeoutMs))
        return false;
    const bool ok = nm_remote_connection_delete_finish(profile, call->result, nullptr);
    delete call;
    return ok;
}

// The profile: an access point of the network's name, WPA2 with the key, the machine's connection
// shared with the devices that join; never connected by NetworkManager on its own.
NMConnection* NewAccessPointProfile(const std::string& key)
{
    NMConnection* profile = nm_simple_connection_new();
    char* uuid = nm_utils_uuid_generate();
    NMSetting* connection = nm_setting_connection_new();
    // The strings are copied into the setting, so the uuid can be freed straight after.
    g_object_set(connection, NM_SETTING_CONNECTION_ID, HOSTED_NETWORK_NAME, NM_SETTING_CONNECTION_UUID, uuid,
                 NM_SETTING_CONNECTION_TYPE, NM_SETTING_WIRELESS_SETTING_NAME, NM_SETTING_CONNECTION_AUTOCONNECT, FALSE,
                 nullptr);
    g_free(uuid);
    // The profile takes ownership of each setting added to it, so none is released here.
    nm_connection_add_setting(profile, connection);
    // An SSID is a run of bytes with a length, so the closing zero is left out.
    GBytes* ssid = g_bytes_new(HOSTED_NETWORK_NAME, std::strlen(HOSTED_NETWORK_NAME));
    NMSetting* wireless = nm_setting_wireless_new();
    g_object_set(wireless, NM_SETTING_WIRELESS_SSID, ssid, NM_SETTING_WIRELESS_MODE, NM_SETTING_WIRELESS_MODE_AP,
                 nullptr);
    g_bytes_unref(ssid);
    nm_connection_add_setting(profile, wireless);
    NMSetting* security = nm_setting_wireless_security_new();
    g_object_set(security, NM_SETTING_WIRELESS_SECURITY_KEY_MGMT, "wpa-psk", NM_SETTING_WIRELESS_SECURITY_PSK,
                 key.c_str(), nullptr);
    // "rsn" alone allows WPA2 and leaves the older WPA protocol out.
    nm_setting_wireless_security_add_proto(NM_SETTING_WIRELESS_SECURITY(security), "rsn");
    nm_connection_add_setting(profile, security);
    NMSetting* ipv4 = nm_setting_ip4_config_new();
    g_object_set(ipv4, NM_SETTING_IP_CONFIG_METHOD, NM_SETTING_IP4_CONFIG_METHOD_SHARED, nullptr);
    nm_connection_add_setting(profile, ipv4);
    return profile;
}

NMRemoteConnection* AddInMemory(NMClient* client, const std::string& key, int timeoutMs)
{
    NMConnection* profile = NewAccessPointProfile(key);
    auto* call = new PendingCall;
    // FALSE keeps the profile in NetworkManager's memory without saving it to disk. The result
    // belongs to the caller, who must unref it.
    nm_client_add_connection_async(client, profile, FALSE, call->cancellable, CallEnded, call);
    g_object_unref(profile);
    if (!WaitForCall(call, timeoutMs))
        return nullptr;
    NMRemoteConnection* added = nm_client_add_connection_finish(client, call->result, nullptr);
    delete call;
    return added;
}

bool Activate(NMClient* client, NMRemoteConnection* profile, NMDevice* device, int timeoutMs)
{
    auto* call = new PendingCall;
    nm_client_activate_connection_async(client, NM_CONNECTION(profile), device, nullptr, call->cancellable, CallEnded,
                                        call);
    if (!WaitForCall(call, timeoutMs))
        return false;
    // Success means that NetworkManager has begun the activation, not that the network is already
    // up; QueryHostedNetworkState tells the difference.
    NMActiveConnection* active = nm_client_activate_connection_finish(client, call->result, nullptr);
    delete call;
    if (active)
        g_object_unref(active);
    return active != nullptr;
}

}  // namespace

std::string HostedNetworkKey()
{
    std::string subkey;
    platform::RegValue value;
    // The default key is used when the path names no hive, when the value cannot be read and when
    // it is not a string. A stored empty string is returned as it is and then refused by
    // IsUsableNetworkKey.
    const auto hive = platform::SplitRegistryPath(HOSTED_NETWORK_KEY_PATH, subkey);
    if (hive &&
        platform::RegistryStore::ReadValue(*hive, subkey, "HostedNetworkKey", value) == platform::RegResult::Ok &&
        value.type == platform::RegType::String)
        return value.AsString();
    return HOSTED_NETWORK_KEY_DEFAULT;
}

bool IsUsableNetworkKey(const std::string& key)
{
    // A WPA2 pass phrase has 8 to 63 printable ASCII characters: 7 and 64 are refused, 8 and 63
    // pass. The size counts bytes, and an accented letter in UTF-8 fails the loop below, as its
    // bytes lie above 0x7e.
    if (key.size() < 8 || key.size() > 63)
        return false;
    for (const unsigned char c : key)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

WifiResult CreateHostedNetwork(const std::string& key, const WifiOptions& options)
{
    // Checked before anything else, so an unusable key leaves an existing network running and
    // unchanged.
    if (!IsUsableNetworkKey(key))
        return WifiResult::CreationError;
    Client client;
    if (!client.get())
        return WifiResult::SystemError;
    // The earlier network goes first, whatever its state; what stopping or removing it answers
    // is not judged, as the new profile replaces it either way.
    if (NMActiveConnection* active = ActiveNetwork(client.get()))
        Deactivate(client.get(), active, options.timeoutMs);
    for (NMRemoteConnection* profile : Profiles(client.get()))
        Remove(profile, options.timeoutMs);
    // The time limit applies to each call, not to the whole: stopping, removing one old profile,
    // adding and activating can take up to four times timeoutMs.
    NMRemoteConnection* added = AddInMemory(client.get(), key, options.timeoutMs);
    if (!added)
        return WifiResult::CreationError;
    NMDevice* device = AccessPointDevice(client.get());
    // Without a suitable device no activation is attempted, and the answer is the same as for a
    // refused one.
    const bool started = device && Activate(client.get(), added, device, options.timeoutMs);
    g_object_unref(added);
    return started ? WifiResult::Done : WifiResult::CreationError;
}

WifiResult DeleteHostedNetwork(const WifiOptions& options)
{
    Client client;
    if (!client.get())
        return WifiResult::SystemError;
    // The network is stopped before its profile is removed, and a failed stop leaves the profile
    // in place, so the deletion can be tried again. When there is no such network both steps have
    // nothing to do and the answer is Done.
    if (NMActiveConnection* active = ActiveNetwork(client.get());
        active && !Deactivate(client.get(), active, options.timeoutMs))
        return WifiResult::DeletionError;
    for (NMRemoteConnection* profile : Profiles(client.get()))
        if (!Remove(profile, options.timeoutMs))
            return WifiResult::DeletionError;
    return WifiResult::Done;
}

WifiState QueryHostedNetworkState()
{
    Client client;
    if (!client.get())
        return WifiState::Unknown;
    // A network that is still starting is not Active yet; it falls through to the next test.
    if (NMActiveConnection* active = ActiveNetwork(client.get());
        active && nm_active_connection_get_state(active) == NM_ACTIVE_CONNECTION_STATE_ACTIVATED)
        return WifiState::Active;
    // Idle needs both a profile and a device that could run it; with only one of them the answer
    // is Unavailable.
    if (!Profiles(client.get()).empty() && AccessPointDevice(client.get()))
        return WifiState::Idle;
    return WifiState::Unavailable;
}

}  // namespace kitbench
