/*
 * Gives a style sheet to the default screen and a style class to one control through GTK functions
 * looked up by name in the running process, then measures how narrow the control can get.
 */
#include "fleetscope/ToolkitStyle.h"

#include <wx/window.h>

#include <dlfcn.h>

#include <set>
#include <string>

namespace fleetscope {

namespace {

// Fn must match the C function's real signature, because the cast cannot check it. A name the
// process has not loaded gives null.
template <typename Fn> Fn Toolkit(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

constexpr unsigned APPLICATION_PRIORITY = 600;

}  // namespace

int StyleWithClass(wxWindow* control, const char* className, const char* styleSheet)
{
    static auto newProvider = Toolkit<void* (*)()>("gtk_css_provider_new");
    static auto load = Toolkit<int (*)(void*, const char*, long, void**)>("gtk_css_provider_load_from_data");
    static auto screen = Toolkit<void* (*)()>("gdk_screen_get_default");
    static auto addForScreen = Toolkit<void (*)(void*, void*, unsigned)>("gtk_style_context_add_provider_for_screen");
    static auto context = Toolkit<void* (*)(void*)>("gtk_widget_get_style_context");
    static auto addClass = Toolkit<void (*)(void*, const char*)>("gtk_style_context_add_class");
    static auto preferredWidth = Toolkit<void (*)(void*, int*, int*)>("gtk_widget_get_preferred_width");
    if (!newProvider || !load || !screen || !addForScreen || !context || !addClass || !preferredWidth ||
        !control->GetHandle() || !screen())
        return 0;
    static std::set<std::string> given;
    // The set compares the sheets' text, so a second call with equal text adds no second provider,
    // while the class below is still added to the control.
    if (given.insert(styleSheet).second) {
        void* provider = newProvider();
        load(provider, styleSheet, -1, nullptr);
        addForScreen(screen(), provider, APPLICATION_PRIORITY);
    }
    addClass(context(control->GetHandle()), className);
    int smallest = 0, natural = 0;
    preferredWidth(control->GetHandle(), &smallest, &natural);
    return smallest;
}

}  // namespace fleetscope
