#pragma once
// The setup dialogs reached through the console context: the host over the context (its show,
// transport, boxes and auto-save switch) and the openers it gives the setup pages.
#include "console/setup/dialogs/SetupDialogHost.h"

class ConsoleContext;
namespace ui {
class ResourceSource;
}

class ContextSetupDialogHost : public SetupDialogHost {
public:
    explicit ContextSetupDialogHost(ConsoleContext& context) : m_context(context) {}
    ShowObject* Show() override;
    void BetweenTicks(const std::function<void()>& work) override;
    void MarkShowModified() override;
    bool QueueOscPacket(const uint8_t* packet) override;
    void ErrorBox(const char* text) override;
    void WarnBox(const char* text) override;
    void HoldAutoSave() override;
    void ReleaseAutoSave() override;

private:
    ConsoleContext& m_context;
};

// Fills the context's setup dialog openers with the manager and the MIDI dialogs over the pack
// (which outlives the context's dialogs).
void InstallSetupDialogOpeners(ConsoleContext& context, const ui::ResourceSource& pack);
