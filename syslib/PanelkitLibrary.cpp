// The library frame: its attach and detach steps, the colour theme, the box resources of a screen-size
// class, and every exported C function. No exception leaves an export.
#include "syslib/Panelkit.h"
#include "syslib/PanelkitResources.h"
#include "syslib/PanelkitState.h"

#include "platform/PumpedWait.h"
#include "platform/TextCodec.h"
#include "ui/ResourceModule.h"
#include "ui/WindowClass.h"

#include <dlfcn.h>

#include <cstdio>

namespace panelkit {

// The one state object is built on the first call and shared by the exports and the box code,
// which change it through the returned reference.
PanelkitState& State()
{
    static PanelkitState state;
    return state;
}

// Copies the colour tables into the shared theme and makes a brush for each entry. The &= does not
// short-circuit, so one failed brush does not stop the others; a failure is acted on at the end by
// dropping the whole theme, so callers find it complete or empty.
bool BuildTheme()
{
    ReleaseTheme();
    LibraryColorTheme& theme = State().theme;
    // Slots run dialog, edit, list box, message box, scroll bar, static, so slots 1 and 2, edit
    // and list box, get the lighter grey.
    static constexpr uint32_t kAdapterBack[6] = {0x000000, 0x404040, 0x404040, 0x000000, 0x000000, 0x000000};
    static constexpr uint32_t kAdapterText[6] = {0xA0A0A0, 0xC0C0C0, 0xC0C0C0, 0xA0A0A0, 0xA0A0A0, 0xA0A0A0};
    // Indexed by BoxBackground: BACK_EDIT and BACK_LISTBOX get 0x500000, a dark blue in 0x00BBGGRR
    // order.
    static constexpr uint32_t kBackgrounds[7] = {0x000000, 0x000000, 0x500000, 0x500000, 0x000000, 0x000000, 0x000000};
    bool ok = true;
    for (int i = 0; i < 6; ++i) {
        theme.adapterDialog[i].back = kAdapterBack[i];
        theme.adapterDialog[i].text = kAdapterText[i];
        ok &= theme.adapterDialog[i].brush.Reset(wxBrush(ui::FromColorRef(kAdapterBack[i])));
    }
    for (int i = 0; i < 5; ++i) {
        theme.box.kindColour[i] = kKindColours[i];
        ok &= theme.box.frameBrush[i].Reset(wxBrush(ui::FromColorRef(kKindColours[i])));
    }
    for (int i = 0; i < 7; ++i) {
        theme.box.background[i] = kBackgrounds[i];
        ok &= theme.box.backgroundBrush[i].Reset(wxBrush(ui::FromColorRef(kBackgrounds[i])));
    }
    ok &= theme.box.tipBrush.Reset(wxBrush(ui::FromColorRef(kTipBack)));
    if (!ok)
        ReleaseTheme();
    return ok;
}

void ReleaseTheme()
{
    State().theme = LibraryColorTheme{};
}

// Works from any stage of loading: the flag tells whether the window class was registered, and
// empty icon or bitmap holders are simply reset. sizeClass keeps its last value.
void ReleaseBoxResources()
{
    PanelkitState& state = State();
    if (state.boxClassReady)
        ui::UnregisterWindowClass(kBoxClassName);
    state.boxClassReady = false;
    state.classIcon.Reset();
    for (auto& bitmap : state.boxBitmaps)
        bitmap.Reset();
}

// sizeClass must be 0 to 3, since it indexes BoxImageTable unchecked; QZDC_InitQZDlgCtrl tests it
// first. The old resources go before the new ones load because both register the same class name,
// so a failed load leaves no class ready.
bool LoadBoxResources(int sizeClass)
{
    ReleaseBoxResources();
    PanelkitState& state = State();
    const PanelkitResources& resources = Resources();
    bool ok = state.classIcon.Reset(ui::LoadIconResource(resources, IDI_CLASS));
    for (int k = 0; k < 8; ++k)
        ok &= state.boxBitmaps[k].Reset(ui::LoadBitmapResource(resources, BoxImageTable[sizeClass][k]));
    ui::WindowClassInfo boxClass{kBoxClassName, ui::CLASS_NOCLOSE | ui::CLASS_HREDRAW | ui::CLASS_VREDRAW,
                                 ui::ClassCursor::Arrow, 0x000000, 30};
    // The class is registered last. If that fails, boxClassReady is still false and the cleanup
    // drops the pictures without unregistering anything.
    if (ok)
        ok = ui::RegisterWindowClass(boxClass);
    if (!ok) {
        ReleaseBoxResources();
        return false;
    }
    state.boxClassReady = true;
    state.sizeClass = sizeClass;
    return true;
}

}  // namespace panelkit

using namespace panelkit;

namespace {

// Every export runs its body here: an exception never crosses into the console.
template <class Fn, class R> R Guarded(Fn&& fn, R onFailure)
{
    // The result type is deduced from onFailure, so a body's bool or int is converted to it, and a
    // null fallback must be cast to the pointer type wanted.
    try {
        return fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Panelkit: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Panelkit: unknown failure\n");
    }
    return onFailure;
}

// The -1 for an exception stays apart from the button results, 1 for OK and 2 for Cancel.
int OneButtonBox(const char* text, int kind)
{
    return Guarded([&] { return RunBox(text, kind); }, -1);
}

// Only IDYES gives 1; a No, a closed box, a box that could not be made and an exception all count
// as no.
int QuestionBox(const char* text, int kind)
{
    return Guarded([&] { return RunBox(text, kind) == ui::IDYES ? 1 : 0; }, 0);
}

}  // namespace

extern "C" {

// Attach and detach, run by the loader of resource libraries. A theme that cannot be built refuses
// the library.
__attribute__((visibility("default"))) int RESMOD_Attach()
{
    // Only the theme is built here. The box class, signs and icon wait for QZDC_InitQZDlgCtrl,
    // which brings the size class.
    return Guarded(
        [] {
            State().caption.clear();
            StopWarningWindow();
            return BuildTheme() ? 1 : 0;
        },
        0);
}

__attribute__((visibility("default"))) void RESMOD_Detach()
{
    Guarded(
        [] {
            // Windows close before the brushes and the window class they use are released.
            StopWarningWindow();
            DestroyTip();
            DestroyMaskLayer();
            ReleaseTheme();
            ReleaseBoxResources();
            return 0;
        },
        0);
}

__attribute__((visibility("default"))) const ui::DialogTemplate* RESMOD_FindTemplate(int id)
{
    return Guarded([&] { return Resources().FindTemplate(id); }, static_cast<const ui::DialogTemplate*>(nullptr));
}

__attribute__((visibility("default"))) int RESMOD_GetImageInfo(int kind, int id, ui::ImageInfo* info)
{
    return Guarded([&] { return info && Resources().GetImageInfo(ui::ImageKind(kind), id, *info) ? 1 : 0; }, 0);
}

__attribute__((visibility("default"))) int RESMOD_RenderImage(int kind, int id, uint8_t* rgba, std::size_t bytes)
{
    return Guarded([&] { return rgba && Resources().RenderImage(ui::ImageKind(kind), id, rgba, bytes) ? 1 : 0; }, 0);
}

int QZSYSCTRL_GetDllBits()
{
    return int(sizeof(void*) * 8);
}

// Caption and main window are stored before the size class is judged, so a call with class 4
// returns 0 yet has already changed both, while the loaded box resources stay.
int QZDC_InitQZDlgCtrl(const char* caption, PanelkitWindow mainWindow, int sizeClass)
{
    return Guarded(
        [&] {
            PanelkitState& state = State();
            std::string text = caption ? caption : "";
            state.caption = text.substr(0, 127);
            state.mainWindow = mainWindow;
            // 0xFFFF updates just the caption and main window and keeps the class loaded earlier,
            // if there is one.
            if (sizeClass == 0xFFFF)
                return 1;
            if (sizeClass < 0 || sizeClass > 3)
                return 0;
            return LoadBoxResources(sizeClass) ? 1 : 0;
        },
        0);
}

const char* QZDC_LoadTextResource(void* module, unsigned id)
{
    return Guarded(
        [&]() -> const char* {
            using FindTextFn = const char* (*)(unsigned);
            // A null module searches the whole process for the function. The id is cut to its low
            // 16 bits, so 0x10005 asks for text 5.
            void* symbol = dlsym(module ? module : RTLD_DEFAULT, "RESMOD_FindText");
            return symbol ? reinterpret_cast<FindTextFn>(symbol)(id & 0xFFFF) : nullptr;
        },
        static_cast<const char*>(nullptr));
}

int QZDC_InfoBox(const char* text)
{
    return OneButtonBox(text, MSGBOX_INFO);
}
int QZDC_WarnBox(const char* text)
{
    return OneButtonBox(text, MSGBOX_WARN);
}
int QZDC_ErrorBox(const char* text)
{
    return OneButtonBox(text, MSGBOX_ERROR);
}
int QZDC_QuestBox(const char* text)
{
    return QuestionBox(text, MSGBOX_QUEST);
}
int QZDC_QuestInfoBox(const char* text)
{
    return QuestionBox(text, MSGBOX_QUESTINFO);
}
int QZDC_QuestWarnBox(const char* text)
{
    return QuestionBox(text, MSGBOX_QUESTWARN);
}
int QZDC_QuestStopBox(const char* text)
{
    return QuestionBox(text, MSGBOX_QUESTSTOP);
}

int QZDC_StartWarnBox(const char* text)
{
    return Guarded([&] { return StartWarningWindow(text); }, 0);
}

int QZDC_StopWarnBox()
{
    return Guarded([] { return StopWarningWindow(); }, 0);
}

// Blocks the caller for the given time; zero or less opens and closes the window at once. The
// result is that of the stop, so it is 0 if a handler run during the wait has already stopped the
// window.
int QZDC_StartStopWarnBox(const char* text, int milliseconds)
{
    return Guarded(
        [&] {
            StartWarningWindow(text);
            // Timers, socket watches and posted commands of the console run during the wait.
            if (milliseconds > 0)
                platform::WaitPumping(milliseconds);
            return StopWarningWindow();
        },
        0);
}

// The pointer leads into the shared state and holds only until the box resources are released or
// loaded again; before the first load it is null.
const void* QZDC_GetDlgClassIcon()
{
    const ui::OwnedIcon& icon = State().classIcon;
    return icon ? static_cast<const void*>(&icon.Get()) : nullptr;
}

int QZDC_DisplayTipInfo(const char* text, PanelkitWindow window)
{
    return Guarded([&] { return ShowTip(text, window); }, 0);
}

void QZDC_DestroyTipInfo()
{
    Guarded(
        [] {
            DestroyTip();
            return 0;
        },
        0);
}

// If formatting throws, the caller gets the shared buffer with whatever it holds, not null.
const char* QZDC_GetMsgBoxFormatString(const char* text, int flags)
{
    return Guarded([&] { return FormatToBoxWidth(text, flags); }, static_cast<const char*>(State().formatBuffer));
}

// Returns 0 whether or not a layer was open.
int QZDC_DestroyMaskLayerWnd()
{
    return Guarded(
        [] {
            DestroyMaskLayer();
            return 0;
        },
        0);
}

PanelkitWindow QZDC_CreateMaskLayerWnd(PanelkitWindow owner, int alpha)
{
    return Guarded([&] { return CreateMaskLayer(owner, alpha); }, ui::kNoWindow);
}

void QZDC_MoveMaskLayerWnd()
{
    Guarded(
        [] {
            MoveMaskLayer();
            return 0;
        },
        0);
}

}  // extern "C"
