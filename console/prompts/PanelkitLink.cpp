/*
 * Loads the Panelkit library, keeps its main exports as typed pointers in one process-wide record,
 * and forwards calls to them. LoadPanelkit fills the record completely or leaves it empty. The
 * wrappers test their pointer at each call and otherwise return 0 or do nothing, so they can be
 * called before loading and after unloading. The information box and the tips are looked up by
 * name at each call instead.
 */
#include "console/prompts/PanelkitLink.h"

#include "ui/ResourceModule.h"

namespace {

// The exports' signatures, as Panelkit's interface gives them.
extern "C" {
using InitBoxesFn = int (*)(const char* caption, uint32_t mainWindow, int sizeClass);  // QZDC_InitQZDlgCtrl
using QuestBoxFn = int (*)(const char* text);                                          // QZDC_QuestBox
using TextBoxFn = int (*)(const char* text);                                           // QZDC_WarnBox, QZDC_ErrorBox
using CreateMaskFn = uint32_t (*)(uint32_t owner, int alpha);                          // QZDC_CreateMaskLayerWnd
using MoveMaskFn = void (*)();                                                         // QZDC_MoveMaskLayerWnd
using DestroyMaskFn = int (*)();                                                       // QZDC_DestroyMaskLayerWnd
}

// The pointers lead into the module's code, so they may be non-null only while it is loaded. Null
// means not available.
struct PanelkitLink {
    ui::ResourceModule module;
    InitBoxesFn initBoxes = nullptr;
    QuestBoxFn questBox = nullptr;
    TextBoxFn warnBox = nullptr;
    TextBoxFn errorBox = nullptr;
    CreateMaskFn createMask = nullptr;
    MoveMaskFn moveMask = nullptr;
    DestroyMaskFn destroyMask = nullptr;
};

PanelkitLink& Link()
{
    // Built on first use, so callers do not depend on the order in which static objects of
    // different files are initialised.
    static PanelkitLink link;
    return link;
}

}  // namespace

bool LoadPanelkit(const std::string& path, std::string* error)
{
    // Starting from an empty link means that a failed reload leaves no pointers into the library
    // loaded before.
    UnloadPanelkit();
    PanelkitLink& link = Link();
    if (!link.module.Load(path)) {
        if (error)
            *error = "cannot load " + path + ": " + link.module.Error();
        return false;
    }
    // The chain stops at the first export that is not found, so later lookups cannot overwrite the
    // reason in error.
    if (!link.module.FindExport("Panelkit", "QZDC_InitQZDlgCtrl", link.initBoxes, error) ||
        !link.module.FindExport("Panelkit", "QZDC_QuestBox", link.questBox, error) ||
        !link.module.FindExport("Panelkit", "QZDC_WarnBox", link.warnBox, error) ||
        !link.module.FindExport("Panelkit", "QZDC_ErrorBox", link.errorBox, error) ||
        !link.module.FindExport("Panelkit", "QZDC_CreateMaskLayerWnd", link.createMask, error) ||
        !link.module.FindExport("Panelkit", "QZDC_MoveMaskLayerWnd", link.moveMask, error) ||
        !link.module.FindExport("Panelkit", "QZDC_DestroyMaskLayerWnd", link.destroyMask, error)) {
        // Exports found before the missing one are already stored. If QZDC_WarnBox is missing, for
        // example, questBox is set, and PanelkitLoaded would answer true without this call.
        UnloadPanelkit();
        return false;
    }
    return true;
}

void UnloadPanelkit()
{
    PanelkitLink& link = Link();
    // The pointers go before the module does, so that none is left aimed at code that has been
    // unmapped.
    link.initBoxes = nullptr;
    link.questBox = nullptr;
    link.warnBox = nullptr;
    link.errorBox = nullptr;
    link.createMask = nullptr;
    link.moveMask = nullptr;
    link.destroyMask = nullptr;
    link.module.Unload();
}

bool PanelkitLoaded()
{
    // One pointer can stand for the whole link because loading is all or nothing.
    return Link().questBox != nullptr;
}

void* PanelkitExport(const char* name)
{
    return PanelkitLoaded() && name ? Link().module.Symbol(name) : nullptr;
}

int InitPanelkitBoxes(const char* caption, uint32_t mainWindow, int sizeClass)
{
    return Link().initBoxes ? Link().initBoxes(caption, mainWindow, sizeClass) : 0;
}

int PanelkitQuestBox(const char* text)
{
    return Link().questBox ? Link().questBox(text) : 0;
}

int PanelkitWarnBox(const char* text)
{
    return Link().warnBox ? Link().warnBox(text) : 0;
}

int PanelkitErrorBox(const char* text)
{
    return Link().errorBox ? Link().errorBox(text) : 0;
}

int PanelkitInfoBox(const char* text)
{
    using InfoBoxFn = int (*)(const char*);
    // A library without this export still loads; only this box then returns 0. The two tip
    // functions below work the same way.
    auto box = reinterpret_cast<InfoBoxFn>(PanelkitExport("QZDC_InfoBox"));
    return box ? box(text) : 0;
}

int PanelkitDisplayTip(const char* text, uint32_t window)
{
    using TipFn = int (*)(const char*, uint32_t);
    auto tip = reinterpret_cast<TipFn>(PanelkitExport("QZDC_DisplayTipInfo"));
    return tip ? tip(text, window) : 0;
}

void PanelkitDestroyTip()
{
    using EndTipFn = void (*)();
    if (auto end = reinterpret_cast<EndTipFn>(PanelkitExport("QZDC_DestroyTipInfo")))
        end();
}

uint32_t PanelkitCreateMaskLayer(uint32_t owner, int alpha)
{
    return Link().createMask ? Link().createMask(owner, alpha) : 0;
}

void PanelkitMoveMaskLayer()
{
    if (Link().moveMask)
        Link().moveMask();
}

void PanelkitDestroyMaskLayer()
{
    if (Link().destroyMask)
        Link().destroyMask();
}
