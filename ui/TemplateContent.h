#pragma once
// What a window built from a template holds: its controls made from kind, id, rectangle in dialog
// units, style and text; the members bound to them (TransferToControls and TransferFromControls
// copy their values in and out); and the colour answer by control type. Dialogs and child pages
// share it.
#include "ui/DialogTemplate.h"
#include "ui/ResourceModule.h"
#include "ui/WindowMessages.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class wxWindow;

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

class TemplateContent {
public:
    using ColorAnswer = std::function<bool(CtlColorKind kind, wxWindow* control, CtlColors& colors)>;

    // Measures the template's font on the host, sizes its client area and makes every control.
    void Build(wxWindow* host, const DialogTemplate& tmpl, const ResourceSource* images);

    const DialogTemplate* Template() const { return m_template; }
    const DialogUnits& Units() const { return m_units; }
    int DefaultCommandId() const { return m_defaultId; }
    wxWindow* Control(int id) const;

    void BindText(int id, std::string* value) { m_bindings[id] = {BindingKind::Text, value}; }
    void BindInt(int id, int* value) { m_bindings[id] = {BindingKind::Int, value}; }
    void BindCheck(int id, int* value) { m_bindings[id] = {BindingKind::Check, value}; }
    bool TransferToControls();
    // False (and the bad control focused) when a bound number does not parse.
    bool TransferFromControls();

    // Colours the host (as CTLCOLOR_DLG) and every control: a control that answers for itself first,
    // then the host's answer. Returns the host's own background when it was answered.
    wxColour ApplyColors(wxWindow* host, const ColorAnswer& answer);

private:
    enum class BindingKind { Text, Int, Check };
    struct Binding {
        BindingKind kind;
        void* value;
    };
    struct Made {
        wxWindow* window;
        ControlKind kind;
        uint32_t style;
    };
    // Unnamed controls (labels, frames) share id -1: every control is kept, the named ones by id too.

    wxWindow* MakeControl(wxWindow* host, const ControlTemplate& ct, const ResourceSource* images);

    const DialogTemplate* m_template = nullptr;
    DialogUnits m_units;
    std::vector<Made> m_made;
    std::map<int, wxWindow*> m_byId;
    std::map<int, Binding> m_bindings;
    int m_defaultId = IDOK;
};

}  // namespace ui
