#pragma once
// Windows built at run time from a template: TemplateDialog for the console's dialogs (modal or
// modeless), TemplatePage for the pages embedded in other windows (the main console dialog, the pages
// of the setup sheet). Both bind members to control ids in place of data exchange, answer the colour
// of each control type, and paint their owner-drawn parts through one function taking wxDC&.
#include "ui/TemplateContent.h"
#include "ui/WindowHandle.h"

#include <wx/dialog.h>
#include <wx/panel.h>

#include <functional>

class wxDC;

namespace ui {

// What a dialog and a page built from a template share: the controls and the members bound to
// them, the colour answer of each control, and the client area painted through PaintClient.
// Window is wxDialog or wxPanel.
template <class Window> class TemplateWindow : public Window {
public:
    WindowHandle Handle() { return HandleOf(this); }
    // The live control of an id (null once destroyed); Control<T> as its class, checked.
    wxWindow* Control(int id) const { return m_content.Control(id); }
    template <class T> T* Control(int id) const { return m_content.template Control<T>(id); }
    const DialogTemplate* Template() const { return m_content.Template(); }
    const DialogUnits& Units() const { return m_content.Units(); }

    // Before CreateFromTemplate: the class made for a control id, and the controls' tooltips.
    void SetControlClass(int id, ControlFactory factory) { m_content.SetControlClass(id, std::move(factory)); }
    void SetToolTip(int id, const wxString& text) { m_content.SetToolTip(id, text); }
    // Puts a control of the caller's making in the place of the control of id (destroyed).
    bool ReplaceControl(int id, wxWindow* replacement) { return m_content.ReplaceControl(id, replacement); }

    void BindText(int id, std::string* value) { m_content.BindText(id, value); }
    void BindInt(int id, int* value) { m_content.BindInt(id, value); }
    void BindCheck(int id, int* value) { m_content.BindCheck(id, value); }
    void BindListIndex(int id, int* value) { m_content.BindListIndex(id, value); }
    void BindComboIndex(int id, int* value) { m_content.BindComboIndex(id, value); }
    void BindRadioGroup(int firstId, int lastId, int* value) { m_content.BindRadioGroup(firstId, lastId, value); }
    void BindSlider(int id, int* value) { m_content.BindSlider(id, value); }
    void BindValue(int id, std::unique_ptr<ControlBinding> binding) { m_content.Bind(id, std::move(binding)); }
    bool TransferToControls() { return m_content.TransferToControls(); }
    bool TransferFromControls() { return m_content.TransferFromControls(); }

    // Window calls checked to run on the UI thread.
    void SetLabel(const wxString& label) override;
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    bool Show(bool show = true) override;
    // While a pumped wait runs, the window is hidden and destroyed when the outermost wait returns.
    bool Destroy() override;

    // Asks every control and the window for its colours again and repaints.
    void ApplyCtlColors();
    // The same for one of its controls only; false when the control is not one of the template's.
    bool ApplyCtlColorsTo(wxWindow* control);
    // The client area as the window paints it: its background, then PaintClient.
    void RenderClient(wxDC& dc);

protected:
    // The colour answer for a control (or for the window itself with CTLCOLOR_DLG); false keeps the
    // toolkit's colours.
    virtual bool OnCtlColor(CtlColorKind kind, wxWindow* control, CtlColors& colors);
    // Owner-drawn parts of the client area (frames, pictures), over the background.
    virtual void PaintClient(wxDC& dc);
    // Window messages posted or sent to the window's handle.
    virtual void OnMessage(UiMessageEvent& event);
    // Every notification of the window's controls: the control's id and its code (NotifyCode, or
    // ScrollCode for a slider).
    virtual void OnCommand(int id, int code);

    // Makes the controls of the created window and routes its painting and its window messages.
    void BuildContent(const DialogTemplate& tmpl, const ResourceSource* images);

    TemplateContent m_content;

private:
    void HandlePaint(wxPaintEvent& event);

    wxColour m_back;
};

// Asks the nearest window built from a template that holds the control for the control's colours
// again, so that a control restyling itself keeps the colours its window answers for it. False when
// no such window holds it.
bool ApplyCtlColorsAround(wxWindow* control);

extern template class TemplateWindow<wxDialog>;
extern template class TemplateWindow<wxPanel>;

// Modal loops of template dialogs still on the stack, ended ones included: a dialog ended inside a
// wait that pumps keeps its loop (and its stack frame) until that wait returns.
int RunningModalLoops();
// Runs fn once no such loop is left: now when none is, otherwise as the last one returns.
void WhenNoModalLoop(std::function<void()> fn);

class TemplateDialog : public TemplateWindow<wxDialog> {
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
    // Ends a modal dialog with the result; a shown modeless one is destroyed.
    void EndDialog(int result);
    bool HasEnded() const { return m_ended; }
    int Result() const { return m_result; }

    int DefaultCommandId() const { return m_content.DefaultCommandId(); }

    // A command as a button, Enter, Esc or the close box gives it; PostCommand runs it later.
    void PostCommand(int id);
    void RunCommand(int id) { OnCommand(id, BN_CLICKED); }

    // Controls keep their places in the template: without a sizer the toolkit would stretch a
    // dialog's only control over the whole client area.
    bool Layout() override;

protected:
    // Runs once the controls exist; the default moves the bound values into the controls. False
    // ends the dialog with IDCANCEL.
    virtual bool OnInitDialog();
    // The default runs IDOK and IDCANCEL clicked.
    void OnCommand(int id, int code) override;
    virtual void OnOK();
    virtual void OnCancel();

private:
    void HandleCharHook(wxKeyEvent& event);
    void HandleClose(wxCloseEvent& event);

    bool m_ended = false;
    int m_result = IDCANCEL;
};

class TemplatePage : public TemplateWindow<wxPanel> {
public:
    TemplatePage();
    ~TemplatePage() override;

    // Builds the page as a child of parent at pos, then runs OnInitPage.
    bool CreateFromTemplate(wxWindow* parent, const ResourceSource& source, int templateId,
                            const wxPoint& pos = wxPoint(0, 0));
    bool CreateFromTemplate(wxWindow* parent, const DialogTemplate& tmpl, const ResourceSource* images = nullptr,
                            const wxPoint& pos = wxPoint(0, 0));

protected:
    virtual bool OnInitPage();
};

}  // namespace ui
