#pragma once
// What a window built from a template holds: its controls made from kind, id, rectangle in dialog
// units, style and text; the members bound to them (TransferToControls and TransferFromControls
// copy their values in and out); and the colour answer by control type. Dialogs and child pages
// share it.
#include "ui/ControlBindings.h"
#include "ui/DialogTemplate.h"
#include "ui/ResourceModule.h"
#include "ui/WindowMessages.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

class wxCommandEvent;
class wxFocusEvent;
class wxListEvent;
class wxScrollEvent;
class wxWindow;
class wxWindowDestroyEvent;

namespace ui {

// How large a dialog unit is for one font: x pixels = dlu x baseX / 4, y pixels = dlu x baseY / 8.
struct DialogUnits {
    int baseX = 6;
    int baseY = 13;
    int ToPixelsX(int dlu) const { return RoundDiv(dlu * baseX, 4); }
    int ToPixelsY(int dlu) const { return RoundDiv(dlu * baseY, 8); }
    static int RoundDiv(int a, int b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }
};

// The font a template names, as this system has it (the Windows faces map to metric-compatible free
// faces once InstallFontSubstitutes has run).
wxFont TemplateFont(const DialogTemplate& tmpl);
// Dialog units of a font: average width of the Latin letters and the line height.
DialogUnits MeasureDialogUnits(const wxFont& font);
wxRect TemplateRectToPixels(const DialogUnits& units, int x, int y, int cx, int cy);

// The colours a control gets, answered by the control itself or else by its window.
struct CtlColors {
    wxColour back;
    wxColour text;
};

// A control that colours itself (the reflected colour answer).
class CtlColorAnswerer {
public:
    virtual ~CtlColorAnswerer() = default;
    virtual bool AnswerCtlColor(CtlColorKind kind, CtlColors& colors) = 0;
};

CtlColorKind CtlColorKindOf(ControlKind kind, uint32_t style);

// Where a template control goes, handed to the class that makes it.
struct ControlPlace {
    wxWindow* host;
    const ControlTemplate& tmpl;
    wxPoint pos;
    wxSize size;
    wxString text;
};

// Makes the control of one template entry as a class of the dialog's choosing; null refuses.
using ControlFactory = std::function<wxWindow*(const ControlPlace& place)>;

// The factory for a control class made with Create(parent, id, pos, size), as the console's own
// control classes are.
template <class T> ControlFactory CreatedAs()
{
    return [](const ControlPlace& place) -> wxWindow* {
        auto* control = new T();
        if (!control->Create(place.host, place.tmpl.id, place.pos, place.size)) {
            delete control;
            return nullptr;
        }
        return control;
    };
}

// Stops on a Control<T> asked for the wrong class (a programming fault: the test main fails).
void ReportWrongControlClass(int id, const char* wanted);

// The name of the hidden member every radio group gets, which is checked when none of the shown
// ones is.
inline constexpr const char* kHiddenRadioName = "ui.radio.none";

class TemplateContent {
public:
    using ColorAnswer = std::function<bool(CtlColorKind kind, wxWindow* control, CtlColors& colors)>;
    // Receives every notification of the controls: OnCommand(id, code).
    using CommandSink = std::function<void(int id, int code)>;

    TemplateContent() = default;
    TemplateContent(const TemplateContent&) = delete;
    TemplateContent& operator=(const TemplateContent&) = delete;
    ~TemplateContent();

    // The class to make for a control id instead of the kind's own (edit extensions, faders,
    // owner-drawn buttons, report lists). Set before Build.
    void SetControlClass(int id, ControlFactory factory);
    // Tooltips by control id; those set before Build are applied as the controls are made.
    void SetToolTip(int id, const wxString& text);
    void SetCommandSink(CommandSink sink) { m_sink = std::move(sink); }
    // A dialog also runs the buttons of pages inside it that leave their commands to it.
    void SetTakesForeignButtons(bool takes) { m_takesForeignButtons = takes; }

    // Measures the template's font on the host, sizes its client area and makes every control.
    void Build(wxWindow* host, const DialogTemplate& tmpl, const ResourceSource* images);

    const DialogTemplate* Template() const { return m_template; }
    const DialogUnits& Units() const { return m_units; }
    int DefaultCommandId() const { return m_defaultId; }
    // The live control of an id; null once it has been destroyed (the layer is told).
    wxWindow* Control(int id) const;
    // The control as its class; null when there is none, a loud failure when it is another class.
    template <class T> T* Control(int id) const
    {
        wxWindow* control = Control(id);
        if (!control)
            return nullptr;
        T* typed = dynamic_cast<T*>(control);
        if (!typed)
            ReportWrongControlClass(id, typeid(T).name());
        return typed;
    }
    // Puts replacement (a child of the host, made by the caller) in the place of the control of id,
    // which is destroyed. The replacement keeps the kind, style, tooltip and notifications.
    bool ReplaceControl(int id, wxWindow* replacement);

    void Bind(int id, std::unique_ptr<ControlBinding> binding);
    void BindText(int id, std::string* value) { Bind(id, std::make_unique<TextBinding>(id, value)); }
    void BindInt(int id, int* value) { Bind(id, std::make_unique<IntBinding>(id, value)); }
    void BindCheck(int id, int* value) { Bind(id, std::make_unique<CheckBinding>(id, value)); }
    void BindListIndex(int id, int* value) { Bind(id, std::make_unique<ListIndexBinding>(id, value)); }
    void BindComboIndex(int id, int* value) { Bind(id, std::make_unique<ComboIndexBinding>(id, value)); }
    void BindRadioGroup(int firstId, int lastId, int* value)
    {
        Bind(firstId, std::make_unique<RadioGroupBinding>(firstId, lastId, value));
    }
    void BindSlider(int id, int* value) { Bind(id, std::make_unique<SliderBinding>(id, value)); }
    bool TransferToControls();
    // False (and the bad control focused) when a bound number does not parse.
    bool TransferFromControls();

    // Colours the host (as CTLCOLOR_DLG) and every control: a control that answers for itself first,
    // then the host's answer. Returns the host's own background when it was answered.
    wxColour ApplyColors(wxWindow* host, const ColorAnswer& answer);
    // The same for one control only (a control that restyled itself); false when it is not one of
    // this content's.
    bool ApplyColorsTo(wxWindow* control, const ColorAnswer& answer);

private:
    struct Made {
        wxWindow* window;
        int id;
        ControlKind kind;
        uint32_t style;
        int group;  // radio group number, -1 for other kinds
    };
    static void ApplyMadeColors(const Made& made, const ColorAnswer& answer);
    // Unnamed controls (labels, frames) share id -1: every control is kept, the named ones by id too.

    wxWindow* MakeControl(wxWindow* host, const ControlTemplate& ct, const ResourceSource* images);
    wxWindow* MakeStyledControl(wxWindow* host, const ControlTemplate& ct, const wxPoint& pos, const wxSize& size,
                                const wxString& text, bool startsGroup);
    void Adopt(const Made& made);
    const Made* Find(const wxObject* window) const;
    void Notify(int id, int code);
    void HandleCommandEvent(wxCommandEvent& event);
    void HandleKillFocus(wxFocusEvent& event);
    void HandleListEvent(wxListEvent& event);
    void HandleScrollEvent(wxScrollEvent& event);
    void HandleControlDestroyed(wxWindowDestroyEvent& event);
    void UncheckPushLikeRadios(const Made& checked);

    wxWindow* m_host = nullptr;
    const DialogTemplate* m_template = nullptr;
    DialogUnits m_units;
    std::vector<Made> m_made;
    std::map<int, wxWindow*> m_byId;
    std::map<int, std::unique_ptr<ControlBinding>> m_bindings;
    std::map<int, ControlFactory> m_classes;
    std::map<int, wxString> m_toolTips;
    CommandSink m_sink;
    bool m_takesForeignButtons = false;
    bool m_transferring = false;
    int m_defaultId = IDOK;
};

}  // namespace ui
