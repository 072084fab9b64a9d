/*
 * Opens the device-cue editor modally on the console's state. An adapter turns the console context
 * into the host interface the editor works through, and the two sub-dialogs are hooked in as
 * callbacks before the window is created. The callbacks hold references, so host, pack and editor
 * have to outlive the modal run.
 */
#include "console/views/devicecues/DeviceCuesEditor.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/views/devicecues/DeviceCuesEditorDialog.h"
#include "console/views/devicecues/MoverLinkDialog.h"
#include "screenpack/FacepackIds.h"

namespace {

class ContextEditHost : public DeviceCueEditHost {
public:
    explicit ContextEditHost(ConsoleContext& context) : m_context(context) {}
    ConsoleStore& Store() override { return *m_context.store; }
    ShowObject* Show() override { return m_context.Show(); }
    // Null without a transport; DeviceCueWrite then writes without taking a hold.
    PlaybackGuard* Guard() override { return m_context.transport != nullptr ? &m_context.transport->Guard() : nullptr; }
    void ErrorBox(const char* text) override { m_context.ErrorBox(text); }
    void WarnBox(const char* text) override { m_context.WarnBox(text); }
    std::atomic<int32_t>& AutoSaveArmed() override { return m_context.AutoSaveArmed; }
    int32_t AutoSaveEnabled() const override { return m_context.AutoSaveEnabled; }

private:
    ConsoleContext& m_context;
};

}  // namespace

void ConnectDeviceCueEditorDialogs(CDeviceCuesEditor& editor, DeviceCueEditHost& host, const ui::ResourceSource& pack,
                                   int screenSizeClass)
{
    editor.runMoveInBlack = [&editor, &host, &pack, screenSizeClass](int index) {
        CPopupMIBCue popup(host, index, screenSizeClass);
        if (popup.CreateFromTemplate(&editor, pack, facepack::IDD_MOVE_IN_BLACK))
            popup.RunModal();
    };
    // False when the dialog cannot be created or closes unmodified; OnEditDone then leaves the
    // cue's link as it was.
    editor.runMoverLinks = [&editor, &host, &pack](int index) {
        CMoverLinkDialog dialog(host, index);
        if (!dialog.CreateFromTemplate(&editor, pack, facepack::IDD_DEVICE_MOVE_LINK))
            return false;
        dialog.RunModal();
        return dialog.Modified() != 0;
    };
}

bool RunDeviceCuesEditor(wxWindow* parent, ConsoleContext& context, const ui::ResourceSource* pack)
{
    if (pack == nullptr || context.store == nullptr || context.Show() == nullptr)
        return false;
    // Declared before the editor so that it is destroyed after it: the editor's destructor still
    // runs CloseEditor, which uses the host.
    ContextEditHost host(context);
    const int sizeClass = PackScreenSizeClass(*pack);
    CDeviceCuesEditor editor(host, *pack, sizeClass);
    ConnectDeviceCueEditorDialogs(editor, host, *pack, sizeClass);
    if (!editor.CreateFromTemplate(parent, *pack, facepack::IDD_DEVICE_CUES_EDITOR))
        return false;
    editor.RunModal();
    return editor.Changed();
}
