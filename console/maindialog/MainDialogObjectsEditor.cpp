// The main dialog's "Editor" button: refused during a fade, a paused fade or a manual crossfade;
// otherwise the output is held at the frame being sent (XoutBO over a snapshot of it, the state
// cell reading "[Freeze]"), the objects editor runs with the current cue selected, and then the
// crossfade pair and the cue rows are loaded again from the edited cues and the hold is given back
// as it was found: XoutBO, its snapshot and the state cell's marks take their earlier values.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"

#include <cstring>
#include <memory>

namespace {

// What the hold replaces, kept for its end.
struct OutputHold {
    int32_t xoutBlackoutOn = 0;
    uint8_t snapshot[DMX_FRAME_OUTPUTS] = {};
    int32_t xoutBlackoutMark = 0;
    int32_t freezeMark = 0;
};

}  // namespace

ObjectsEditorModuleCalls CMainDialog::ObjectsEditorCallsOfDialog()
{
    ObjectsEditorModuleCalls calls;
    calls.open = [this] { OpenObjectsEditor(); };
    calls.editor.cueDeleted = [this](int index) { OnCueDeleted(index); };
    calls.editor.reloadCueLevelsIfCurrent = [this](const CueRecord* previous, const CueRecord* cue) {
        ReloadCueLevelsIfCurrent(previous, cue);
    };
    return calls;
}

void CMainDialog::OpenObjectsEditor()
{
    ShowObject* show = m_context.Show();
    if (m_pObjectsEditor == nullptr || show == nullptr || m_core.transport == nullptr || m_core.live == nullptr)
        return;
    CueTransport& transport = *m_core.transport;
    LiveOutputState& live = *m_core.live;
    const int32_t state = live.transportState.load();
    if (state == TRANSPORT_GO || state == TRANSPORT_BACK || state == TRANSPORT_MANUAL_XF ||
        (state & TRANSPORT_PAUSED) != 0) {
        m_context.WarnBox(TRANSFER_RUNNING_WARNING);
        NotifyLevelEditor();
        return;
    }
    TransportViews& views = transport.Views();
    const auto kept = std::make_unique<OutputHold>();
    {
        TransportAccess access(transport.Guard());
        kept->xoutBlackoutOn = live.xoutBlackoutOn.load();
        std::memcpy(kept->snapshot, live.xoutBlackoutSnapshot, sizeof kept->snapshot);
        kept->xoutBlackoutMark = views.xoutBlackoutMark.load();
        kept->freezeMark = views.freezeMark.load();
        // XoutBO already on keeps the frame it holds.
        if (kept->xoutBlackoutOn == 0)
            std::memcpy(live.xoutBlackoutSnapshot, live.outputFrame, sizeof live.xoutBlackoutSnapshot);
        live.xoutBlackoutOn.store(1);
        views.freezeMark.store(1);
        views.headerRedraws.fetch_add(1);
    }
    if (wxWindow* header = Slot(SLOT_CHANNEL_HEADER))
        header->Refresh();

    const int current = show->currentCue.load();
    m_pObjectsEditor->RunEditor(this, current, m_grid->LayerMode() ? 1 : 0);

    transport.ReloadCuePair();
    {
        TransportAccess access(transport.Guard());
        std::memcpy(live.xoutBlackoutSnapshot, kept->snapshot, sizeof live.xoutBlackoutSnapshot);
        live.xoutBlackoutOn.store(kept->xoutBlackoutOn);
        views.xoutBlackoutMark.store(kept->xoutBlackoutMark);
        views.freezeMark.store(kept->freezeMark);
        views.headerRedraws.fetch_add(1);
    }
    if (wxWindow* header = Slot(SLOT_CHANNEL_HEADER))
        header->Refresh();
    ShowTransport();
    NotifyLevelEditor();
}
