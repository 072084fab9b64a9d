/*
 * Carries the setup dialogs' requests to the console context and installs the functions that open
 * those dialogs. The message manager's opener builds a host on its own stack for each call, while
 * the two MIDI openers need only the pack.
 */
#include "console/setup/dialogs/SetupDialogOpeners.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ShowObject.h"
#include "console/setup/NetworkFeedback.h"
#include "console/setup/dialogs/MidiDialogs.h"
#include "console/setup/dialogs/OscMsgMngrDialog.h"
#include "ui/WindowHandle.h"

ShowObject* ContextSetupDialogHost::Show()
{
    return m_context.Show();
}

void ContextSetupDialogHost::BetweenTicks(const std::function<void()>& work)
{
    // With no transport there is no guard to take, so the work runs directly.
    if (m_context.transport == nullptr) {
        work();
        return;
    }
    // A named local, so it lives until work has returned.
    TransportAccess access(m_context.transport->Guard());
    work();
}

void ContextSetupDialogHost::MarkShowModified()
{
    if (ShowObject* show = Show())
        ::MarkShowModified(*show);
}

bool ContextSetupDialogHost::QueueOscPacket(const uint8_t* packet)
{
    // Without a transport the caller gets false, the same answer as for a full queue.
    return m_context.transport != nullptr && ::QueueOscPacket(*m_context.transport, packet);
}

void ContextSetupDialogHost::ErrorBox(const char* text)
{
    m_context.ErrorBox(text);
}

void ContextSetupDialogHost::WarnBox(const char* text)
{
    m_context.WarnBox(text);
}

void ContextSetupDialogHost::HoldAutoSave()
{
    m_context.AutoSaveArmed.store(0);
}

void ContextSetupDialogHost::ReleaseAutoSave()
{
    // Copies the setting rather than storing 1, so auto-save that was switched off stays off.
    m_context.AutoSaveArmed.store(m_context.AutoSaveEnabled);
}

void InstallSetupDialogOpeners(ConsoleContext& context, const ui::ResourceSource& pack)
{
    // The openers keep references, so context and pack must outlive them.
    context.SetupDialogs.oscMessageManager = [&context, &pack](ui::WindowHandle parent) {
        ContextSetupDialogHost host(context);
        RunOscMessageManager(host, pack, ui::WindowFromHandle(parent));
    };
    context.SetupDialogs.midiChannelChooser = [&pack](ui::WindowHandle parent, int x, int y, int channel) {
        return RunMidiChannelChooser(pack, ui::WindowFromHandle(parent), wxPoint(x, y), channel);
    };
    context.SetupDialogs.midiNoteChart = [&pack](ui::WindowHandle parent) {
        RunMidiNoteChart(pack, ui::WindowFromHandle(parent));
    };
}
