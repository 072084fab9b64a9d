/*
 * Suspends auto-save and the console keys for a window. BeginClose is true for its first caller
 * only, and a second EndClose changes nothing, since m_rearmed is then set and m_keysTaken
 * cleared.
 */
#include "console/patchedit/PatchWindowHold.h"

#include "ui/UiApp.h"

void PatchWindowHold::Take()
{
    if (m_autoSaveArmed)
        m_autoSaveArmed->store(0);
    ui::ExchangeConsoleKeysEnabled(false);
    m_keysTaken = true;
}

bool PatchWindowHold::BeginClose()
{
    if (m_closing)
        return false;
    m_closing = true;
    return true;
}

void PatchWindowHold::RearmAutoSave()
{
    m_rearmed = true;
    if (m_autoSaveArmed)
        m_autoSaveArmed->store(m_autoSaveEnabled);
}

void PatchWindowHold::EndClose()
{
    if (!m_rearmed)
        RearmAutoSave();
    if (m_keysTaken)
        ui::ExchangeConsoleKeysEnabled(true);
    m_keysTaken = false;
}
