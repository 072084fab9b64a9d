/*
 * Turns two console sub-codes into one panel over the clicked cue. OnConsoleCommand and Make both
 * end in Open, which checks the console's state, takes the cue index from the transport's views,
 * drops the current panel and registers the new one through SetWindow. Panel, the destructor and
 * OnShowClosed then work on that registered window through the base class.
 */
#include "console/views/cuestepeditor/CueStepEditorModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/records/ShowRecords.h"
#include "console/views/cuestepeditor/CueStepEditor.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

namespace {

constexpr uint64_t kCueStepSubCodes[] = {CONSOLE_CMD_CUE_SHEET, CONSOLE_CMD_CUE_SHEET_ACTIONS};

}  // namespace

CueStepEditorModule::CueStepEditorModule(ConsoleContext& context, const ui::ResourceSource* const& pack)
    : ViewModule(context), m_pack(pack)
{
}

CueStepEditorModule::~CueStepEditorModule()
{
    DestroyWindow();
}

std::span<const uint64_t> CueStepEditorModule::SubCodes() const
{
    return kCueStepSubCodes;
}

CXCueViewParamSheet* CueStepEditorModule::Panel() const
{
    // The cast turns a null window, or one of another type, into null.
    return dynamic_cast<CXCueViewParamSheet*>(Window());
}

int CueStepEditorModule::ActionsPageOf(const CueRecord& cue)
{
    if (cue.autoSubMask != 0)
        return CXCueViewParamSheet::PAGE_AUTOSUB;
    if (cue.midiMessageCount != 0)
        return CXCueViewParamSheet::PAGE_MIDI;
    if (cue.netMessageCount != 0)
        return CXCueViewParamSheet::PAGE_NETWORK;
    return CXCueViewParamSheet::PAGE_AUTOSUB;
}

CXCueViewParamSheet* CueStepEditorModule::Open(int page)
{
    ConsoleContext& context = Context();
    ShowObject* show = context.Show();
    if (m_pack == nullptr || show == nullptr || context.transport == nullptr || context.live == nullptr)
        return nullptr;
    if (context.live->transportState.load() != 0)
        return nullptr;
    const int32_t index = context.transport->Views().clickedCueIndex.load();
    const int32_t count = show->cueCount.load();
    CueRecord* cues = show->cues.load();
    // Index 0 is refused because a step needs the cue before it for its out times: with a count of
    // 4, only 1 to 3 pass.
    if (cues == nullptr || index < 1 || index >= count)
        return nullptr;
    // A negative page is resolved only here, after the bounds check, because it reads the cue
    // record itself.
    if (page < 0)
        page = ActionsPageOf(cues[index]);
    // An open panel goes first, its edits with it.
    DestroyWindow();
    const wxRect anchor = m_anchor ? m_anchor() : wxRect();
    ui::TemplatePage* mainDialog = context.TheMainDialog;
    auto* panel = new CXCueViewParamSheet(context, *m_pack, anchor, page, index);
    if (!panel->Create(mainDialog)) {
        // Without a native window a plain delete is enough. Once one exists, wxWidgets has to take
        // it down through Destroy, and a panel whose destruction is already pending must not be
        // destroyed twice.
        if (panel->GetHandle() == nullptr)
            delete panel;
        else if (!ui::IsDestructionPending(panel))
            panel->Destroy();
        return nullptr;
    }
    SetWindow(panel);
    return panel;
}

wxWindow* CueStepEditorModule::Make(const ViewPlace&)
{
    return Open(CXCueViewParamSheet::PAGE_MAIN);
}

void CueStepEditorModule::OnConsoleCommand(uint64_t subCode, int64_t)
{
    if (subCode == CONSOLE_CMD_CUE_SHEET)
        Open(CXCueViewParamSheet::PAGE_MAIN);
    else if (subCode == CONSOLE_CMD_CUE_SHEET_ACTIONS)
        Open(-1);
}

// The panel holds records of the show by index: it does not outlive it (its edits are dropped).
void CueStepEditorModule::OnShowClosed()
{
    DestroyWindow();
}
