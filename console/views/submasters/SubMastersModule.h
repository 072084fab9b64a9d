#pragma once
// The submaster pages' module: the page header over the main dialog's placeholder 1046, the
// "<<" "<>" ">>" buttons, the header's clicks (144 store, 145 page menu) and the page-mark reset
// (146), the page menu with its dialog, and the copy buffer, which outlives show changes. The
// 16 strips are reached through the calls the main dialog gives (the strips panel's): until it
// gives them, pages load into the header only and nothing is stored, so that no page is ever
// overwritten by strips that are not there.
#include "console/showfile/SubMasterPages.h"
#include "console/views/ViewModule.h"
// The strips' panel, its strips and their headers, which the module makes and hands out.
#include "console/views/submasters/SubMasterX.h"
#include "console/views/submasters/SubMasterXHeader.h"
#include "console/views/submasters/SubMasterXMainView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class ResourceSource;
}
class CQZNXSubPageHeader;
class SubMastersStripHost;

// What the pages need of the strips panel.
struct SubMasterStripCalls {
    std::function<void(int strip, const SubMasterSlot& slot)> loadSlot;
    std::function<void(int strip, SubMasterSlot& slot)> saveSlot;
    std::function<void()> clearAllStrips;
    // Optional: bit k set when strip k is left out of a record at the stage (REC Excl, state 0x20);
    // the labels refreshed after a grid edit returned to the stage; strip k's layer re-tested
    // after a grid edit (true when it changed from empty to holding levels or back).
    std::function<uint16_t()> recordExcludedMask;
    std::function<void()> refreshLabels;
    std::function<bool(int strip)> retestStrip;
    bool Present() const { return loadSlot && saveSlot && clearAllStrips; }
};

// What the pages ask of the main dialog.
struct SubMasterPageCalls {
    // The editor refresh (66 to whichever editor is visible) after a page command.
    std::function<void()> refreshEditor;
    // The channel grid's edit target (a header click on a strip) and the show marked changed.
    std::function<void(int code, int copy)> setEditTarget;
    std::function<void()> markShowChanged;
};

class SubMastersModule : public ViewModule, private SubPageTarget {
public:
    SubMastersModule(ConsoleContext& context, const ui::ResourceSource* const& pack);
    ~SubMastersModule() override;

    const char* Name() const override { return "Submaster pages"; }
    void SetStripCalls(SubMasterStripCalls calls) { m_strips = std::move(calls); }
    void SetCalls(SubMasterPageCalls calls) { m_calls = std::move(calls); }
    // The page header over place.parent's placeholder place.id.
    wxWindow* Make(const ViewPlace& place) override;
    CQZNXSubPageHeader* Header() const;

    std::span<const uint64_t> SubCodes() const override;
    std::span<const int> ButtonIds() const override;
    void OnConsoleCommand(uint64_t subCode, int64_t lParam) override;
    void OnButton(int id) override;
    void OnShowClosed() override;
    // The strips take the open show's current page.
    void OnShowSetUp() override;

    // The 16 strips' panel over place (a placeholder of parent), its model and the transport's
    // and clock's hooks into it; the panel's calls become the pages' strip calls. Null when the
    // panel or one of its strips cannot be made.
    wxWindow* MakeStrips(wxWindow* place, wxWindow* parent);
    CSubMasterXMainView* Strips() const;
    SubMasterBank* Bank() const { return m_bank.get(); }
    void EnableStrips(bool enable);
    // Every strip emptied (the model only when the panel has gone): before the show's tables go.
    void ClearStrips();
    // The hooks out of the tick and the transport emptied, between ticks, then the panel
    // destroyed (the model stays, empty strips can still be cleared): before the main dialog goes.
    void DetachStrips();
    // Test mode: the strips' thumbs at a few fader positions, their master buttons and the panel's
    // ">>" and "||" on the screen, for the tests that drive them from outside ("||" last).
    void PrintStripPlaces() const;
    // The audio meter's two hooks into the strips, context the console context (the worker
    // threads have one context for these and the peak read, which does not use it). Nothing while
    // the strips are not there.
    static void AudioLevelHook(void* consoleContext, int level);
    static void SoundToLightHook(void* consoleContext);

    // The page commands (CMainDialog's members forward here).
    void LoadSubMasterPage(int index);
    void OnPagePrevious();
    void OnPageReload();
    void OnPageNext();
    void StoreCurrentSubMasterPage();
    void OnSubPageMenu();
    void RunSubPageMenuCommand(int command);
    void OnAddNewSubPage();
    void OnDeleteSubPage();
    void AddSubMasterPageFromStrips();
    void SaveStripsToPage();
    // The store before a save: the strips into the current page without the flash; false when
    // there is no valid current page.
    bool StoreForSave();
    bool HasStrips() const { return m_strips.Present(); }
    // The strips' calls the level editor and the record path use (nothing without the panel).
    uint16_t RecordExcludedStrips() const { return m_strips.recordExcludedMask ? m_strips.recordExcludedMask() : 0; }
    void RefreshStripLabels() const
    {
        if (m_strips.refreshLabels)
            m_strips.refreshLabels();
    }
    bool RetestStrip(int strip) const { return m_strips.retestStrip ? m_strips.retestStrip(strip) : false; }
    void LoadStrip(int strip, const SubMasterSlot& slot) { LoadSlot(strip, slot); }
    // The pages the dialog would choose in place of its window (tests): the name for Add New and
    // Rename, the page for Load and Delete; null runs the dialog.
    std::function<bool(int mode, std::string& name, int& index)> pageDialogRunner;
    // The menu's command in place of the popup (tests), given the grey Paste; null shows it.
    std::function<int(bool pasteEnabled)> pageMenuRunner;

    // The page header's state set from outside the page commands (a grid edit on a strip, the
    // page-mark reset), redrawn and reported.
    void MarkPage(uint8_t state) { SetPageState(state); }
    const SubPageCopyBuffer& CopyBuffer() const { return m_copy; }
    uint8_t PageState() const;
    std::string PageCaption() const;

private:
    // SubPageTarget: the strips through the panel's calls, the header through the context's mark
    // and caption.
    void LoadSlot(int strip, const SubMasterSlot& slot) override;
    void SaveSlot(int strip, SubMasterSlot& slot) override;
    void ClearAllStrips() override;
    void ShowPage(std::string_view name, uint8_t state) override;
    void SetPageState(uint8_t state) override;
    void FlashStored() override;

    ShowObject* OpenPages() const;
    bool RunPageDialog(int mode, std::string& name, int& index);
    void RefreshEditor();
    void RedrawHeader();
    // Test mode: "subpage:<current>:<state>:<name>" when one of them changed.
    void ReportPage();

    void OnStripContentCommand(uint64_t subCode, int64_t lParam);
    void UnhookStrips();
    void DeletePanel();

    const ui::ResourceSource* const& m_pack;
    std::unique_ptr<SubMasterBank> m_bank;
    std::unique_ptr<SubMastersStripHost> m_stripHost;
    // The panel while it exists (its destruction clears it): looked up by pointer, since a
    // handle no longer finds it once the frame around it has begun to go.
    CSubMasterXMainView* m_panelWindow = nullptr;
    // Held by the module alone: the panel's destroy handler sees through it whether the module is
    // still there (a panel whose destruction was deferred can outlive it).
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_hooked = false;
    SubMasterStripCalls m_strips;
    SubMasterPageCalls m_calls;
    SubPageCopyBuffer m_copy;
    std::string m_reported;
};
