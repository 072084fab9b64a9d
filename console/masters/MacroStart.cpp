/*
 * Brings a macro named by pointer, table index or shortcut key to a single request to the
 * transport, whose answer is passed back unchanged. It also keeps the one callback that shows a
 * macro's run, replaced as a whole by SetMacroRunShown.
 */
#include "console/masters/MacroStart.h"

#include "console/core/CueTransport.h"
#include "console/records/ShowObject.h"

#include <utility>

namespace {

// User-interface thread only.
std::function<void(const MacroRecord*)>& RunShown()
{
    static std::function<void(const MacroRecord*)> shown;
    return shown;
}

}  // namespace

bool StartMacro(CueTransport& transport, MacroRecord* macro)
{
    return transport.RequestMacro(macro);
}

bool StartMacroAt(CueTransport& transport, int index)
{
    ShowObject* show = transport.Show();
    if (!show || !show->macros || index < 0 || index >= MAX_MACROS)
        return false;
    return StartMacro(transport, &show->macros[index]);
}

int FirstReadyMacroWithKey(const MacroRecord* macros, int count, int32_t key)
{
    // Key 0 is refused, since it would otherwise match a ready macro whose shortcutKey is 0.
    if (!macros || key == 0)
        return -1;
    for (int i = 0; i < count; ++i)
        if (LoadMacroState(macros[i]) == MACRO_READY && macros[i].shortcutKey == key)
            return i;
    return -1;
}

bool StartMacroByKey(CueTransport& transport, int32_t key)
{
    ShowObject* show = transport.Show();
    if (!show)
        return false;
    const int index = FirstReadyMacroWithKey(show->macros, MAX_MACROS, key);
    return index >= 0 && StartMacroAt(transport, index);
}

void SetMacroRunShown(std::function<void(const MacroRecord* macro)> shown)
{
    RunShown() = std::move(shown);
}

void ShowMacroRun(const MacroRecord* macro)
{
    // Calling an empty std::function throws, so nothing is called while no callback is set.
    if (RunShown())
        RunShown()(macro);
}
