#pragma once
// Dialogs built at run time from a template: each control is made from its kind, id, rectangle in
// dialog units, style and text. A binding step stands where data exchange stood: a dialog binds its
// members to control ids once, then moves values to and from the controls in one call each way.
#include "ui/DialogTemplate.h"
#include "ui/ResourceModule.h"
#include "ui/WindowHandle.h"
#include "ui/WindowMessages.h"

#include <wx/dialog.h>
#include <wx/font.h>

#include <functional>
#include <map>
#include <string>

class wxDC;

namespace ui {

// How large a dialog unit is for one font: x pixels = dlu x baseX / 4, y pixels = dlu x baseY / 8.
struct DialogUnits {
    int baseX = 6;
    int baseY = 13;
    int ToPixelsX(int dlu) const { return RoundDiv(dlu * baseX, 4); }
    int ToPixelsY(int dlu) const { return RoundDiv(dlu * baseY, 8); }
    static int RoundDiv(int a, int b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }
};

// The font a template names, as this system has it (the Windows faces map to the desktop sans).
wxFont TemplateFont(const DialogTemplate& tmpl);
// Dialog units of a font: average width of the Latin letters and the line height.
DialogUnits MeasureDialogUnits(const wxFont& font);
wxRect TemplateRectToPixels(const DialogUnits& units, int x, int y, int cx, int cy);

// The colours a control gets, answered by the control itself or else by its dialog.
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

class TemplateDialog : public wxDialog {
public:
    TemplateDialog();
    ~TemplateDialog() override;

    // Builds the window and its controls, then runs OnInitDialog. False when the template is missing
    // or the window cannot be made. The images of Picture controls come from the same source.
    bool CreateFromTemplate(wxWindow* parent, const ResourceSource& source, int templateId);
    bool CreateFromTemplate(wxWindow* parent, const DialogTemplate& tmpl, const ResourceSource* images = nullptr);

    // Runs the dialog modally and returns the value it ended with. A dialog that ended during its
    // initialisation returns at once without being shown.
    int RunModal();
    // Ends a modal dialog with the result; a modeless one is destroyed.
    void EndDialog(int result);
    bool HasEnded() const { return m_ended; }
    int Result() const { return m_result; }

    WindowHandle Handle() { return HandleOf(this); }
    wxWindow* Control(int id) const;
    const DialogTemplate* Template() const { return m_template; }
    const DialogUnits& Units() const { return m_units; }
    int DefaultCommandId() const { return m_defaultId; }

    // Binding in place of data exchange.
    void BindText(int id, std::string* value);
    void BindInt(int id, int* value);
    void BindCheck(int id, int* value);
    bool TransferToControls();
    // False (and the bad control focused) when a bound number does not parse.
    bool TransferFromControls();

    // Asks every control and the dialog for its colours again and repaints.
    void ApplyCtlColors();
    // The client area as the dialog paints it: the dialog background, then PaintClient. The paint
    // handler and tests (into a memory bitmap) both go through here.
    void RenderClient(wxDC& dc);

    // A command as a button, Enter, Esc or the close box gives it.
    void PostCommand(int id);
    void RunCommand(int id) { OnCommand(id); }

protected:
    // Runs once the controls exist; the default moves the bound values into the controls.
    virtual bool OnInitDialog();
    virtual void OnCommand(int id);
    virtual void OnOK();
    virtual void OnCancel();
    // The dialog's colour answer for a control (or for itself with CTLCOLOR_DLG); false keeps the
    // toolkit's colours.
    virtual bool OnCtlColor(CtlColorKind kind, wxWindow* control, CtlColors& colors);
    // Owner-drawn parts of the client area (frames, pictures), over the background.
    virtual void PaintClient(wxDC& dc);
    // Window messages posted or sent to the dialog's handle.
    virtual void OnMessage(UiMessageEvent& event);

private:
    struct Binding {
        enum class Kind { Text, Int, Check } kind;
        void* value;
    };

    void BuildControls(const ResourceSource* images);
    wxWindow* MakeControl(const ControlTemplate& ct, const ResourceSource* images);
    void HandleCharHook(wxKeyEvent& event);
    void HandleClose(wxCloseEvent& event);
    void HandlePaint(wxPaintEvent& event);

    const DialogTemplate* m_template = nullptr;
    DialogUnits m_units;
    std::map<int, wxWindow*> m_controls;
    std::map<int, ControlKind> m_kinds;
    std::map<int, Binding> m_bindings;
    int m_defaultId = IDOK;
    bool m_ended = false;
    int m_result = IDCANCEL;
    wxColour m_back;
};

}  // namespace ui
