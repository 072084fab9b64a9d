/*
 * Reaches through a wxWindow to the GTK widget behind it, to read the widget's minimum size or to
 * style it with CSS, on the UI thread alone.
 */
#include "ui/ToolkitStyle.h"

#include "ui/UiThread.h"

#include <gtk/gtk.h>

#include <set>

namespace ui {

namespace {

GtkWidget* WidgetOf(wxWindow* control)
{
    return control ? static_cast<GtkWidget*>(control->GetHandle()) : nullptr;
}

}  // namespace

int ToolkitSmallestWidth(wxWindow* control)
{
    UI_ASSERT_THREAD();
    GtkWidget* widget = WidgetOf(control);
    if (!widget)
        return 0;
    int smallest = 0, natural = 0;
    gtk_widget_get_preferred_width(widget, &smallest, &natural);
    return smallest;
}

int ToolkitSmallestHeight(wxWindow* control)
{
    UI_ASSERT_THREAD();
    GtkWidget* widget = WidgetOf(control);
    if (!widget)
        return 0;
    int smallest = 0, natural = 0;
    gtk_widget_get_preferred_height(widget, &smallest, &natural);
    return smallest;
}

bool AddToolkitStyleClass(wxWindow* control, const std::string& className, const std::string& styleSheet)
{
    UI_ASSERT_THREAD();
    GtkWidget* widget = WidgetOf(control);
    GdkScreen* screen = gdk_screen_get_default();
    if (!widget || !screen)
        return false;
    // The screen keeps a reference to each sheet for the life of the program.
    static std::set<std::string> given;
    // The set holds class names, not sheets: insert reports true for a new name only, so a class
    // named again with a different sheet keeps the first one.
    if (given.insert(className).second) {
        GtkCssProvider* provider = gtk_css_provider_new();
        // The length of -1 makes GTK read the sheet up to its terminating null.
        gtk_css_provider_load_from_data(provider, styleSheet.c_str(), -1, nullptr);
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(provider);
    }
    // Done on each call, since the sheet is shared by the screen but the class belongs to one
    // widget.
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), className.c_str());
    return true;
}

}  // namespace ui
