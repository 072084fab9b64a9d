/*
 * Applies one fixed set of power settings and answers with the first step that fails. Control runs
 * from the desktop's stored settings to the X server by way of xset, then to the power profile
 * daemon over D-Bus; a failure in the first two ends the run, so the daemon is not contacted after
 * it. What is not installed or not offered is skipped rather than counted as a failure, except
 * when there is neither a desktop schema nor a usable xset. Nothing is rolled back: settings made
 * before a failing step stay made.
 */
#include "maintenance/Kitbench/KitbenchPower.h"

#include "maintenance/Kitbench/hostednetwork/SystemBus.h"
#include "platform/Process.h"

#include <X11/Xlib.h>
#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kitbench {
namespace {

constexpr const char* POWER_SCHEMA = "org.gnome.settings-daemon.plugins.power";
constexpr const char* SESSION_SCHEMA = "org.gnome.desktop.session";
constexpr const char* SCREENSAVER_SCHEMA = "org.gnome.desktop.screensaver";
constexpr const char* PROFILES_NAME = "net.hadess.PowerProfiles";
constexpr const char* PROFILES_PATH = "/net/hadess/PowerProfiles";
constexpr const char* PERFORMANCE_PROFILE = "performance";

// A schema of the installed ones; null when it is not installed. The caller unrefs it.
GSettingsSchema* InstalledSchema(const char* id)
{
    // The default source is null on a machine with no compiled schemas at all. TRUE makes the
    // lookup search the parent sources too, so a schema in any of the data directories is found.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

bool SchemaInstalled(const char* id)
{
    GSettingsSchema* schema = InstalledSchema(id);
    if (schema)
        g_settings_schema_unref(schema);
    // Only the pointer's value is compared here; the reference was given back above.
    return schema != nullptr;
}

// One value of one schema; a schema or key that is not installed is nothing to set (GSettings
// would abort the program on an unknown key). False when the store refuses the value.
bool SetSetting(const char* schemaId, const char* key, GVariant* value)
{
    // A new GVariant is floating. Sinking it makes this function its owner, so the unref at the
    // end frees it even when the schema or the key is not there and nothing else took it.
    g_variant_ref_sink(value);
    GSettingsSchema* schema = InstalledSchema(schemaId);
    bool ok = true;
    if (schema && g_settings_schema_has_key(schema, key)) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        // The value's type must match the key's in the schema, which is why the callers pick
        // int32, uint32, boolean or string with care.
        ok = g_settings_set_value(settings, key, value);
        g_object_unref(settings);
    }
    if (schema)
        g_settings_schema_unref(schema);
    g_variant_unref(value);
    return ok;
}

bool ApplyDesktopSettings()
{
    // The chain stops at the first refusal, and the later values are then not even created. On
    // battery the desktop may still act after 3600 seconds, one hour without use; an idle delay of
    // 0 means the session never counts as idle.
    const bool ok = SetSetting(POWER_SCHEMA, "sleep-inactive-ac-type", g_variant_new_string("nothing")) &&
                    SetSetting(POWER_SCHEMA, "sleep-inactive-battery-timeout", g_variant_new_int32(3600)) &&
                    SetSetting(SESSION_SCHEMA, "idle-delay", g_variant_new_uint32(0)) &&
                    SetSetting(SCREENSAVER_SCHEMA, "idle-activation-enabled", g_variant_new_boolean(FALSE)) &&
                    SetSetting(SCREENSAVER_SCHEMA, "lock-enabled", g_variant_new_boolean(FALSE));
    // The values reach the store before the result is told.
    g_settings_sync();
    return ok;
}

bool RunsWithExitZero(const std::vector<std::string>& args, int timeoutMs)
{
    // Both the run and its exit code must be good. The -1 keeps a run that sets no code from
    // passing as 0.
    int exitCode = -1;
    return platform::RunHiddenProcess(args, timeoutMs, exitCode) && exitCode == 0;
}

// Asked of the server itself: xset's query lists DPMS last, past the part of a tool's output that
// is kept.
bool ServerHasDpms()
{
    // Null lets Xlib take the display from DISPLAY. A server that cannot be opened counts as one
    // without DPMS, so the second xset call is left out.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    int opcode = 0, event = 0, error = 0;
    const bool has = XQueryExtension(display, "DPMS", &opcode, &event, &error);
    XCloseDisplay(display);
    return has;
}

bool ApplyXServerSettings(const std::string& xset, int timeoutMs)
{
    // The screen saver goes off first, and its failure ends the step before the server is asked
    // about DPMS.
    if (!RunsWithExitZero({xset, "s", "off"}, timeoutMs))
        return false;
    return !ServerHasDpms() || RunsWithExitZero({xset, "-dpms"}, timeoutMs);
}

// The daemon's Profiles property offers a profile of that name.
bool OffersProfile(GVariant* profiles, const char* name)
{
    bool offered = false;
    GVariantIter iter;
    g_variant_iter_init(&iter, profiles);
    // Once a match is found the condition gives null without taking another entry, so no reference
    // is left over. With "balanced" then "performance" on offer, two entries are read and the loop
    // ends.
    while (GVariant* entry = offered ? nullptr : g_variant_iter_next_value(&iter)) {
        const gchar* profile = nullptr;
        // The lookup fails when the key is absent or not a string, so strcmp never sees the null.
        // The "&s" text is borrowed from the entry and must be compared before the entry is
        // released.
        offered = g_variant_lookup(entry, "Profile", "&s", &profile) && std::strcmp(profile, name) == 0;
        g_variant_unref(entry);
    }
    return offered;
}

GVariant* ReadProfiles(GDBusConnection* bus, int timeoutMs)
{
    // Without auto start the call does not launch a daemon that is not running; it fails, and the
    // caller takes that as nothing to set. A timeout ends the same way.
    GVariant* reply =
        g_dbus_connection_call_sync(bus, PROFILES_NAME, PROFILES_PATH, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", PROFILES_NAME, "Profiles"), G_VARIANT_TYPE("(v)"),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr);
    if (!reply)
        return nullptr;
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    g_variant_unref(reply);
    // The reply's type only promises some variant. The array of dictionaries is checked here
    // because OffersProfile iterates over it and looks keys up without checking again.
    if (boxed && !g_variant_is_of_type(boxed, G_VARIANT_TYPE("aa{sv}"))) {
        g_variant_unref(boxed);
        return nullptr;
    }
    return boxed;
}

// No system bus, no daemon, or no "performance" on offer: the profile stays as it is.
PowerResult ApplyPerformanceProfile(int timeoutMs)
{
    GDBusConnection* bus = OpenSystemBus();
    if (!bus)
        return PowerResult::Configured;
    PowerResult result = PowerResult::Configured;
    if (GVariant* profiles = ReadProfiles(bus, timeoutMs)) {
        if (OffersProfile(profiles, PERFORMANCE_PROFILE)) {
            // A successful Set answers with an empty tuple, which is still a non-null reply. Null
            // therefore means an error or a timeout, the one way to ProfileError.
            GVariant* reply = g_dbus_connection_call_sync(
                bus, PROFILES_NAME, PROFILES_PATH, "org.freedesktop.DBus.Properties", "Set",
                g_variant_new("(ssv)", PROFILES_NAME, "ActiveProfile", g_variant_new_string(PERFORMANCE_PROFILE)),
                nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr);
            if (reply)
                g_variant_unref(reply);
            else
                result = PowerResult::ProfileError;
        }
        g_variant_unref(profiles);
    }
    g_object_unref(bus);
    return result;
}

}  // namespace

PowerResult ApplyShowPowerSettings(const PowerOptions& options)
{
    const bool desktop = SchemaInstalled(POWER_SCHEMA);
    const char* display = std::getenv("DISPLAY");
    // An empty path stands for both no display and no xset, so the tests below need to look at one
    // thing only. DISPLAY set to an empty string counts as unset.
    const std::string xset = display && *display ? platform::FindProgramOnPath("xset") : std::string();
    // One of the two is enough to go on: with DISPLAY ":0" and xset found but no desktop schema,
    // the X server is still set and the profile still tried.
    if (!desktop && xset.empty())
        return PowerResult::SystemError;
    if (desktop && !ApplyDesktopSettings())
        return PowerResult::ConfigurationError;
    if (!xset.empty() && !ApplyXServerSettings(xset, options.timeoutMs))
        return PowerResult::ConfigurationError;
    return ApplyPerformanceProfile(options.timeoutMs);
}

}  // namespace kitbench
