/*
 * Forwards the device panels' requests to the console context, looking up the store, show,
 * transport and main dialog at each call.
 */
#include "console/views/devicecues/ContextPanelHost.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "platform/MessageNumbers.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

ConsoleStore& ContextPanelHost::Store()
{
    return *m_context.store;
}

ShowObject* ContextPanelHost::Show()
{
    return m_context.Show();
}

void ContextPanelHost::BetweenTicks(const std::function<void()>& work)
{
    // The guard is held until work returns, so work should be short.
    TransportAccess access(m_context.transport->Guard());
    work();
}

void ContextPanelHost::PostToMainDialog(uint32_t subCode, int64_t lParam)
{
    // Without a main dialog the message is dropped, and the caller is not told.
    if (ui::TemplatePage* mainDialog = m_context.TheMainDialog)
        ui::PostUiMessage(ui::HandleOf(mainDialog), WM_CONSOLE_COMMAND, subCode, lParam);
}

void ContextPanelHost::ErrorBox(const char* text)
{
    m_context.ErrorBox(text);
}

void ContextPanelHost::WarnBox(const char* text)
{
    m_context.WarnBox(text);
}

PlaybackGuard& ContextPanelHost::Guard()
{
    return m_context.transport->Guard();
}
