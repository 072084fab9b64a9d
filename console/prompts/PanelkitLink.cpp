#include "console/prompts/PanelkitLink.h"

#include "ui/ResourceModule.h"

namespace {

// The exports' signatures, as Panelkit's interface gives them.
extern "C" {
using InitBoxesFn = int (*)(const char* caption, uint32_t mainWindow, int sizeClass);  // QZDC_InitQZDlgCtrl
using QuestBoxFn = int (*)(const char* text);                                          // QZDC_QuestBox
}

struct PanelkitLink {
    ui::ResourceModule module;
    InitBoxesFn initBoxes = nullptr;
    QuestBoxFn questBox = nullptr;
};

PanelkitLink& Link()
{
    static PanelkitLink link;
    return link;
}

template <class Fn> bool Find(const ui::ResourceModule& module, const char* name, Fn& out, std::string* error)
{
    out = reinterpret_cast<Fn>(module.Symbol(name));
    if (!out && error)
        *error = std::string("Panelkit has no export ") + name;
    return out != nullptr;
}

}  // namespace

bool LoadPanelkit(const std::string& path, std::string* error)
{
    UnloadPanelkit();
    PanelkitLink& link = Link();
    if (!link.module.Load(path)) {
        if (error)
            *error = "cannot load " + path + ": " + link.module.Error();
        return false;
    }
    if (!Find(link.module, "QZDC_InitQZDlgCtrl", link.initBoxes, error) ||
        !Find(link.module, "QZDC_QuestBox", link.questBox, error)) {
        UnloadPanelkit();
        return false;
    }
    return true;
}

void UnloadPanelkit()
{
    PanelkitLink& link = Link();
    link.initBoxes = nullptr;
    link.questBox = nullptr;
    link.module.Unload();
}

bool PanelkitLoaded()
{
    return Link().questBox != nullptr;
}

int InitPanelkitBoxes(const char* caption, uint32_t mainWindow, int sizeClass)
{
    return Link().initBoxes ? Link().initBoxes(caption, mainWindow, sizeClass) : 0;
}

int PanelkitQuestBox(const char* text)
{
    return Link().questBox ? Link().questBox(text) : 0;
}
