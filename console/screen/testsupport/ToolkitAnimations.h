#pragma once
// The toolkit's theme eases a background change over 200 ms, longer than a refused field's 150 ms
// of red: with the desktop's animations off (as an operator may set them) the screen shows the
// flash's own colour, which the window tests look for. Test-only.
#include <dlfcn.h>

namespace screentest {

inline void TurnToolkitAnimationsOff()
{
    using SettingsDefault = void* (*)();
    using ObjectSet = void (*)(void*, const char*, ...);
    auto settings = reinterpret_cast<SettingsDefault>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    auto set = reinterpret_cast<ObjectSet>(dlsym(RTLD_DEFAULT, "g_object_set"));
    if (settings && set && settings())
        set(settings(), "gtk-enable-animations", 0, nullptr);
}

}  // namespace screentest
