/*
 * Turns dialog templates into live windows, as dialogs or as pages inside other windows.
 * CreateFromTemplate makes the toolkit window, BuildContent creates the controls and connects
 * notifications to OnCommand, then colours are applied and the init method transfers bound values
 * into the controls. In a dialog, Escape, Return and the close box are turned into the same
 * commands that buttons send, and these lead to EndDialog. RunModal counts running modal loops in
 * a shared counter, and work queued with WhenNoModalLoop waits until that counter is back to 0.
 * Window calls belong on the UI thread; PostCommand passes its command there.
 */
#include "ui/TemplateDialog.h"

#include "ui/OwnerDrawControls.h"
#include "ui/UiThread.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <functional>
#include <vector>

namespace ui {

namespace {

// Both touched on the UI thread only.
int g_modalLoops = 0;
// Filled by WhenNoModalLoop and emptied by RunModal when the outermost loop ends.
std::vector<std::function<void()>> g_afterModalLoops;

// An unset colour falls back to the system's button face, so a window without a colour of its own
// still gets cleared.
void PaintBackground(wxDC& dc, const wxColour& back)
{
    dc.SetBackground(wxBrush(back.IsOk() ? back : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
}

}  // namespace

template <class Window> void TemplateWindow<Window>::SetLabel(const wxString& label)
{
    UI_ASSERT_THREAD();
    Window::SetLabel(label);
}

template <class Window> void TemplateWindow<Window>::Refresh(bool eraseBackground, const wxRect* rect)
{
    UI_ASSERT_THREAD();
    Window::Refresh(eraseBackground, rect);
}

template <class Window> bool TemplateWindow<Window>::Show(bool show)
{
    UI_ASSERT_THREAD();
    return Window::Show(show);
}

// While events are being pumped, the window is handed to DestroyWindow instead of the toolkit's
// own Destroy, and the call reports success.
template <class Window> bool TemplateWindow<Window>::Destroy()
{
    UI_ASSERT_THREAD();
    if (PumpDepth() > 0) {
        DestroyWindow(this);
        return true;
    }
    return Window::Destroy();
}

// Asks OnCtlColor for the colours and keeps the resulting background in m_back, which RenderClient
// uses at the next paint.
template <class Window> void TemplateWindow<Window>::ApplyCtlColors()
{
    UI_ASSERT_THREAD();
    m_back = m_content.ApplyColors(this, [this](CtlColorKind kind, wxWindow* control, CtlColors& colors) {
        return OnCtlColor(kind, control, colors);
    });
}

template <class Window> bool TemplateWindow<Window>::ApplyCtlColorsTo(wxWindow* control)
{
    UI_ASSERT_THREAD();
    return m_content.ApplyColorsTo(control, [this](CtlColorKind kind, wxWindow* window, CtlColors& colors) {
        return OnCtlColor(kind, window, colors);
    });
}

// The background goes first, since clearing after PaintClient would wipe out what it drew.
template <class Window> void TemplateWindow<Window>::RenderClient(wxDC& dc)
{
    PaintBackground(dc, m_back);
    PaintClient(dc);
}

template <class Window> bool TemplateWindow<Window>::OnCtlColor(CtlColorKind, wxWindow*, CtlColors&)
{
    return false;
}

template <class Window> void TemplateWindow<Window>::PaintClient(wxDC&)
{
}

template <class Window> void TemplateWindow<Window>::OnMessage(UiMessageEvent& event)
{
    event.Skip();
}

template <class Window> void TemplateWindow<Window>::OnCommand(int, int)
{
}

// The command sink is set before the controls are built, so a notification sent during their
// creation already has a receiver.
template <class Window>
void TemplateWindow<Window>::BuildContent(const DialogTemplate& tmpl, const ResourceSource* images)
{
    m_content.SetCommandSink([this](int id, int code) { OnCommand(id, code); });
    m_content.Build(this, tmpl, images);
    this->Bind(wxEVT_PAINT, &TemplateWindow::HandlePaint, this);
    this->Bind(EVT_UI_MESSAGE, &TemplateWindow::OnMessage, this);
}

template <class Window> void TemplateWindow<Window>::HandlePaint(wxPaintEvent&)
{
    // This buffered DC requires the wxBG_STYLE_PAINT background style, which both
    // CreateFromTemplate methods set.
    wxAutoBufferedPaintDC dc(this);
    RenderClient(dc);
}

// The member bodies exist only in this source file, so each base class in use needs its own line
// here.
template class TemplateWindow<wxDialog>;
template class TemplateWindow<wxPanel>;

// The nearest template window above the control decides, so a control on a page inside a dialog
// gets the page's colours. Returns false for null or when no such window is found.
bool ApplyCtlColorsAround(wxWindow* control)
{
    UI_ASSERT_THREAD();
    for (wxWindow* w = control ? control->GetParent() : nullptr; w; w = w->GetParent()) {
        if (auto* dialog = dynamic_cast<TemplateWindow<wxDialog>*>(w))
            return dialog->ApplyCtlColorsTo(control);
        if (auto* page = dynamic_cast<TemplateWindow<wxPanel>*>(w))
            return page->ApplyCtlColorsTo(control);
    }
    return false;
}

TemplateDialog::TemplateDialog() = default;
TemplateDialog::~TemplateDialog() = default;

bool TemplateDialog::CreateFromTemplate(wxWindow* parent, const ResourceSource& source, int templateId)
{
    const DialogTemplate* tmpl = source.FindTemplate(templateId);
    return tmpl && CreateFromTemplate(parent, *tmpl, &source);
}

bool TemplateDialog::CreateFromTemplate(wxWindow* parent, const DialogTemplate& tmpl, const ResourceSource* images)
{
    UI_ASSERT_THREAD();
    long style = 0;
    if (tmpl.style & STYLE_CAPTION)
        style |= wxCAPTION;
    if (tmpl.style & STYLE_SYSMENU)
        style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (tmpl.style & STYLE_MINIMIZEBOX)
        style |= wxMINIMIZE_BOX;
    if (tmpl.style & STYLE_MAXIMIZEBOX)
        style |= wxMAXIMIZE_BOX | wxRESIZE_BORDER;  // a window manager maximises only what may resize
    if (!(tmpl.style & STYLE_CAPTION))
        style |= wxBORDER_NONE;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_content.SetTakesForeignButtons(true);
    if (!wxDialog::Create(parent, wxID_ANY, wxString::FromUTF8(tmpl.caption ? tmpl.caption : ""), wxDefaultPosition,
                          wxDefaultSize, style))
        return false;
    BuildContent(tmpl, images);

    Bind(wxEVT_CHAR_HOOK, &TemplateDialog::HandleCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &TemplateDialog::HandleClose, this);

    if (tmpl.style & STYLE_CENTER)
        CentreOnParent();
    HandleOf(this);
    ApplyCtlColors();
    // A false result without EndDialog counts as Cancel. Creation still returns true, and RunModal
    // then returns the stored result without showing the dialog.
    if (!OnInitDialog() && !m_ended) {
        m_ended = true;
        m_result = IDCANCEL;
    }
    return true;
}

int RunningModalLoops()
{
    UI_ASSERT_THREAD();
    return g_modalLoops;
}

// Runs fn at once, before returning, when no modal loop is active; otherwise it is queued. An
// empty function is ignored.
void WhenNoModalLoop(std::function<void()> fn)
{
    UI_ASSERT_THREAD();
    if (!fn)
        return;
    if (g_modalLoops == 0) {
        fn();
        return;
    }
    g_afterModalLoops.push_back(std::move(fn));
}

int TemplateDialog::RunModal()
{
    UI_ASSERT_THREAD();
    if (m_ended)
        return m_result;
    ++g_modalLoops;
    m_result = ShowModal();
    // With two nested dialogs, the inner one takes the count from 2 to 1 and runs nothing; the
    // outer one reaches 0 and runs the queue. The queue is swapped out first, because a function
    // run here may queue more work.
    if (--g_modalLoops == 0 && !g_afterModalLoops.empty()) {
        std::vector<std::function<void()>> due;
        due.swap(g_afterModalLoops);
        for (auto& fn : due)
            fn();
    }
    // A close the dialog could not refuse (the application ending) comes back as the toolkit's cancel.
    if (m_result == wxID_CANCEL)
        m_result = IDCANCEL;
    m_ended = true;
    return m_result;
}

// The result is stored before the window is closed. A modal dialog leaves its loop and stays with
// its owner, while a shown modeless one destroys itself.
void TemplateDialog::EndDialog(int result)
{
    UI_ASSERT_THREAD();
    m_result = result;
    m_ended = true;
    if (IsModal())
        EndModal(result);
    else if (IsShown() && !IsBeingDeleted())
        Destroy();
    // Not shown yet (ended during its initialisation): RunModal returns the result, the owner destroys.
}

// Template controls have fixed places, so without a sizer there is nothing to lay out.
bool TemplateDialog::Layout()
{
    return GetSizer() != nullptr ? wxDialog::Layout() : true;
}

// Carries a handle, not a pointer, as the dialog may be gone when the call runs; the command is
// then dropped.
void TemplateDialog::PostCommand(int id)
{
    WindowHandle self = Handle();
    RunOnUiThread([self, id]() {
        if (auto* dialog = dynamic_cast<TemplateDialog*>(WindowFromHandle(self)))
            dialog->OnCommand(id, BN_CLICKED);
    });
}

bool TemplateDialog::OnInitDialog()
{
    return TransferToControls();
}

void TemplateDialog::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return;
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
}

// A refused value leaves the dialog open.
void TemplateDialog::OnOK()
{
    if (TransferFromControls())
        EndDialog(IDOK);
}

void TemplateDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void TemplateDialog::HandleCharHook(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        OnCommand(IDCANCEL, BN_CLICKED);
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: {
        wxWindow* focus = FindFocus();
        // Return in a multi-line field is a line break, so it goes on to the field.
        if (auto* edit = dynamic_cast<wxTextCtrl*>(focus); edit && edit->IsMultiLine()) {
            event.Skip();
            return;
        }
        // As on the desk's own system, Return on a focused push button presses that button.
        if (auto* button = dynamic_cast<OwnerDrawButton*>(focus); button && button->GetParent() == this) {
            button->Press();
            return;
        }
        OnCommand(DefaultCommandId(), BN_CLICKED);
        return;
    }
    default:
        event.Skip();
    }
}

void TemplateDialog::HandleClose(wxCloseEvent& event)
{
    // A close that cannot be refused is left to the toolkit's default handling.
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    // The close box is the Cancel command; a dialog that swallows Cancel stays open.
    event.Veto();
    OnCommand(IDCANCEL, BN_CLICKED);
}

TemplatePage::TemplatePage() = default;
TemplatePage::~TemplatePage() = default;

bool TemplatePage::CreateFromTemplate(wxWindow* parent, const ResourceSource& source, int templateId,
                                      const wxPoint& pos)
{
    const DialogTemplate* tmpl = source.FindTemplate(templateId);
    return tmpl && CreateFromTemplate(parent, *tmpl, &source, pos);
}

bool TemplatePage::CreateFromTemplate(wxWindow* parent, const DialogTemplate& tmpl, const ResourceSource* images,
                                      const wxPoint& pos)
{
    UI_ASSERT_THREAD();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!parent || !wxPanel::Create(parent, wxID_ANY, pos, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL))
        return false;
    // Notifications of the page's own controls are the page's commands; others travel on.
    BuildContent(tmpl, images);
    // Panels are created visible, so a template without STYLE_VISIBLE needs an explicit hide.
    if (!(tmpl.style & STYLE_VISIBLE))
        Hide();
    HandleOf(this);
    ApplyCtlColors();
    // Unlike a dialog, a page reports a failed initialisation to its caller, although its window
    // already exists by then.
    return OnInitPage();
}

bool TemplatePage::OnInitPage()
{
    return TransferToControls();
}

}  // namespace ui
