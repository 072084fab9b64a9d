// Message boxes, the modeless warning window, tips and the fitting of a text to the box width.
#include "syslib/PanelkitResources.h"
#include "syslib/PanelkitState.h"

#include "platform/TextCodec.h"
#include "platform/TestMode.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <wx/dcmemory.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace panelkit {

using platform::TestMode;

namespace {

// Turns a caller's text into a MsgBoxRequest, which holds its own copies of caption and text, and
// hands it to a dialog class built from a template. RunBox blocks in a modal loop, while
// StartWarningWindow and ShowTip return at once and leave a handle in the shared PanelkitState,
// through which StopWarningWindow and DestroyTip later find the window. The size class in that
// state picks the template, and boxes and the warning window need boxClassReady to be set first.
// FormatToBoxWidth builds the same message box without showing it, to measure text against it.
const char* KindName(int kind)
{
    switch (kind) {
    case MSGBOX_INFO:
        return "info";
    case MSGBOX_WARN:
        return "warn";
    case MSGBOX_ERROR:
        return "error";
    case MSGBOX_QUEST:
        return "quest";
    case MSGBOX_QUESTINFO:
        return "questinfo";
    case MSGBOX_QUESTWARN:
        return "questwarn";
    case MSGBOX_QUESTSTOP:
        return "queststop";
    default:
        return "box";
    }
}

// One line per box on standard error in test mode, so tests can read the exact French texts.
void ReportBox(const char* kindName, const std::string& utf8)
{
    if (!TestMode())
        return;
    std::string line;
    // Line breaks are written as a backslash and a letter, so a text of several lines still gives
    // a single report line.
    for (char c : utf8) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    std::fprintf(stderr, "box:%s:%s\n", kindName, line.c_str());
    std::fflush(stderr);
}

// The request starts zeroed and a null text becomes an empty one. The caption is taken from the
// shared state at this moment, so a later change of it does not reach a box already built.
MsgBoxRequest MakeRequest(const char* text, int kind)
{
    MsgBoxRequest request{};
    platform::CopyToField(request.caption, sizeof request.caption, State().caption);
    platform::CopyToField(request.text, sizeof request.text, text ? text : "");
    request.kind = kind;
    return request;
}

// Writes slot only when it returns true; a caller must not read it after false.
bool AnswerBoxBackground(ui::CtlColorKind kind, BoxBackground& slot)
{
    switch (kind) {
    case ui::CTLCOLOR_MSGBOX:
        slot = BACK_MSGBOX;
        return true;
    case ui::CTLCOLOR_EDIT:
        slot = BACK_EDIT;
        return true;
    case ui::CTLCOLOR_LISTBOX:
        slot = BACK_LISTBOX;
        return true;
    case ui::CTLCOLOR_DLG:
        slot = BACK_DIALOG;
        return true;
    case ui::CTLCOLOR_SCROLLBAR:
        slot = BACK_SCROLLBAR;
        return true;
    case ui::CTLCOLOR_STATIC:
        slot = BACK_STATIC;
        return true;
    default:
        return false;
    }
}

// A request's text field (Windows-1252, NUL-terminated or full) as UTF-8.
template <std::size_t N> std::string FieldUtf8(const char (&field)[N])
{
    // N is deduced from the array, so the field's real size goes with it and a full field without
    // a NUL is not read past its end.
    return platform::Cp1252ToUtf8(platform::FieldText(field, N));
}

// A box shown for one request, with the caption and the text the caller gave.
class RequestBox : public ui::TemplateDialog {
public:
    explicit RequestBox(const MsgBoxRequest& request) : m_request(request) {}

protected:
    void ShowCaptionAndText()
    {
        SetTitle(wxString::FromUTF8(FieldUtf8(m_request.caption)));
        if (auto* text = Control(IDC_BOX_TEXT))
            text->SetLabel(wxString::FromUTF8(FieldUtf8(m_request.text)));
    }

    // A copy, so the dialog does not depend on the caller's request staying alive.
    MsgBoxRequest m_request;
};

class MessageBoxDialog : public RequestBox {
public:
    using RequestBox::RequestBox;

protected:
    bool OnInitDialog() override
    {
        ShowCaptionAndText();
        // The low four bits give the kind; the button choice is tested on the whole value.
        int low = m_request.kind & 0xF;
        // The cast yields null for a missing control or one of another class. Kinds 8 to 15 and
        // kinds without a loaded bitmap keep whatever picture the template gave.
        if (auto* picture = dynamic_cast<wxStaticBitmap*>(Control(IDC_BOX_PICTURE));
            picture && low < 8 && State().boxBitmaps[low])
            picture->SetBitmap(State().boxBitmaps[low].Get());
        wxWindow* ok = Control(ui::IDOK);
        wxWindow* cancel = Control(ui::IDCANCEL);
        if (ok && cancel) {
            if (m_request.kind & MSGBOX_TWO_BUTTONS) {
                // Kinds from 4 up are questions and get Yes and No; a two-button box of a lower
                // kind keeps the template's labels.
                if (low >= 4) {
                    ok->SetLabel("Yes");
                    cancel->SetLabel("No");
                }
                ok->Show();
                cancel->Show();
            } else {
                // One button: OK stands where Cancel would, at the right edge.
                ok->SetPosition(cancel->GetPosition());
                ok->Show();
                cancel->Hide();
            }
        }
        return true;
    }

    void OnCommand(int id, int code) override
    {
        if (code != ui::BN_CLICKED)
            return;
        // Must use the same limit of 4 as OnInitDialog, so that the result agrees with the labels:
        // the OK button of kind 4 ends the box with IDYES, that of kind 1 with IDOK.
        bool question = (m_request.kind & 0xF) >= 4;
        if (id == ui::IDOK)
            EndDialog(question ? ui::IDYES : ui::IDOK);
        else if (id == ui::IDCANCEL)
            EndDialog(question ? ui::IDNO : ui::IDCANCEL);
    }

    bool OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors) override
    {
        BoxBackground slot;
        if (!AnswerBoxBackground(kind, slot))
            return false;
        const BoxColorTheme& theme = State().theme.box;
        // The ground depends on the control type, the text colour on the box's kind. In a box of
        // kind 6, a static control gets background[BACK_STATIC] and kindColour[1].
        colors.back = ui::FromColorRef(theme.background[slot]);
        colors.text = ui::FromColorRef(theme.kindColour[ColourSlotOfKind(m_request.kind)]);
        return true;
    }

    void PaintClient(wxDC& dc) override
    {
        const BoxColorTheme& theme = State().theme.box;
        wxSize size = GetClientSize();
        // With a transparent brush only the one-pixel outline is drawn; a filled rectangle would
        // cover the client area.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(ui::FromColorRef(theme.kindColour[ColourSlotOfKind(m_request.kind)]), 1));
        dc.DrawRectangle(0, 0, size.x, size.y);
    }
};

// Uses the request's caption and text like the modal box, but leaves the template's buttons and
// picture alone and uses one fixed text colour. As OnCommand ignores the buttons, the window is
// taken down through StopWarningWindow.
class WarningWindow : public RequestBox {
public:
    using RequestBox::RequestBox;

protected:
    bool OnInitDialog() override
    {
        ShowCaptionAndText();
        return true;
    }
    // The window stays while the long step runs: OK and Cancel (Enter, Esc, close box) do nothing.
    void OnCommand(int, int) override {}

    bool OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors) override
    {
        BoxBackground slot;
        if (!AnswerBoxBackground(kind, slot))
            return false;
        colors.back = ui::FromColorRef(State().theme.box.background[slot]);
        colors.text = ui::FromColorRef(kWarningText);
        return true;
    }
};

// A small yellow note at the mouse pointer, inside the window it explains.
class TipWindow : public wxPanel {
public:
    // The template supplies the font, the size in dialog units and the text rectangles; its own
    // texts are not used, as each control shows the request's text. Being a child of the explained
    // window, the tip is clipped to it and destroyed along with it.
    TipWindow(wxWindow* parent, const ui::DialogTemplate& tmpl, const MsgBoxRequest& request)
        : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE)
    {
        wxFont font = ui::TemplateFont(tmpl);
        SetFont(font);
        ui::DialogUnits units = ui::MeasureDialogUnits(font);
        SetSize(units.ToPixelsX(tmpl.cx), units.ToPixelsY(tmpl.cy));
        SetBackgroundColour(ui::FromColorRef(kTipBack));
        SetForegroundColour(*wxBLACK);
        for (uint16_t i = 0; i < tmpl.controlCount; ++i) {
            const ui::ControlTemplate& ct = tmpl.controls[i];
            wxRect r = ui::TemplateRectToPixels(units, ct.x, ct.y, ct.cx, ct.cy);
            auto* text = new wxStaticText(this, ct.id, wxString::FromUTF8(FieldUtf8(request.text)), r.GetPosition(),
                                          r.GetSize(), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
            text->SetBackgroundColour(ui::FromColorRef(kTipBack));
            text->SetForegroundColour(*wxBLACK);
            // Mouse events do not propagate from a child to its parent in wxWidgets, so the label
            // needs its own binding besides the panel's. Both pass true because they run inside
            // the tip's own handler.
            text->Bind(wxEVT_RIGHT_UP, [](wxMouseEvent&) { DestroyTip(true); });
        }
        Bind(wxEVT_RIGHT_UP, [](wxMouseEvent&) { DestroyTip(true); });
    }
};

}  // namespace

// Maps the low four bits of a kind to an index into the theme's kindColour. Kinds 2 and 6 share
// slot 1, and 3 and 7 share slot 2; 0x13 masks to 3 and so gives 2. Kinds not listed, such as 1
// and 5, fall to slot 0.
int ColourSlotOfKind(int kind)
{
    switch (kind & 0xF) {
    case 2:
    case 6:
        return 1;
    case 3:
    case 7:
        return 2;
    case 4:
        return 3;
    case 8:
        return 4;
    default:
        return 0;
    }
}

// Gives the active window rather than the main one, so a box opened from another box belongs to
// that box. The result can be null, either because the main window is gone or because no window is
// active.
wxWindow* BoxOwner()
{
    if (!ui::IsWindowAlive(State().mainWindow))
        return nullptr;
    return wxGetActiveWindow();
}

int RunBox(const char* text, int kind)
{
    UI_ASSERT_THREAD();
    PanelkitState& state = State();
    MsgBoxRequest request = MakeRequest(text, kind);
    // Reported before the readiness check, so a test sees the text even when no box can be shown.
    // It is read back from the request, so the report matches what the box displays.
    ReportBox(KindName(kind), FieldUtf8(request.text));
    if (!state.boxClassReady)
        return -1;
    MessageBoxDialog box(request);
    if (!box.CreateFromTemplate(BoxOwner(), Resources(), IDD_MESSAGEBOX[state.sizeClass]))
        return -1;
    return box.RunModal();
}

// Replaces an earlier warning window, so one handle in the state is enough. Returns 1 when the
// window is up and 0 when it could not be made; the old one is gone in both cases.
int StartWarningWindow(const char* text)
{
    UI_ASSERT_THREAD();
    PanelkitState& state = State();
    StopWarningWindow();
    MsgBoxRequest request = MakeRequest(text, MSGBOX_WARN);
    ReportBox("warnwindow", FieldUtf8(request.text));
    if (!state.boxClassReady)
        return 0;
    auto* window = new WarningWindow(request);
    if (!window->CreateFromTemplate(BoxOwner(), Resources(), IDD_WARNING[state.sizeClass])) {
        // Until creation succeeds the object belongs to this function; afterwards the stored
        // handle is the way to reach it.
        delete window;
        return 0;
    }
    window->Show();
    // Paints at once. The caller may go straight into its long step without returning to the event
    // loop, and the window would otherwise stay unpainted.
    window->Update();
    state.warningWindow = window->Handle();
    return 1;
}

int StopWarningWindow()
{
    UI_ASSERT_THREAD();
    PanelkitState& state = State();
    wxWindow* window = ui::WindowFromHandle(state.warningWindow);
    // Cleared before the null test, so a handle whose window has already gone is forgotten too.
    // The return value tells whether a window was really closed.
    state.warningWindow = ui::kNoWindow;
    if (!window)
        return 0;
    window->Destroy();
    return 1;
}

int ShowTip(const char* text, ui::WindowHandle window)
{
    UI_ASSERT_THREAD();
    PanelkitState& state = State();
    state.tipReference = window;
    if (ui::IsWindowAlive(state.tipWindow)) {
        // A second request while a tip shows only closes the first; the next request shows anew.
        DestroyTip();
        return 0;
    }
    wxWindow* reference = ui::WindowFromHandle(window);
    const ui::DialogTemplate* tmpl = Resources().FindTemplate(IDD_TIP[state.sizeClass]);
    if (!reference || !tmpl)
        return 0;
    auto* tip = new TipWindow(reference, *tmpl, MakeRequest(text, 0));
    wxPoint mouse = reference->ScreenToClient(wxGetMousePosition());
    wxSize client = reference->GetClientSize();
    wxSize size = tip->GetSize();
    // Flips the tip to the other side of the pointer when it would pass the edge. With a client
    // width of 400, a tip 60 wide and the mouse at 390, 450 exceeds 400 and the tip moves to 330.
    if (mouse.x + size.x > client.x)
        mouse.x -= size.x;
    if (mouse.y + size.y > client.y)
        mouse.y -= size.y;
    tip->Move(mouse);
    tip->Show();
    state.tipWindow = ui::HandleOf(tip);
    return 1;
}

void DestroyTip(bool fromItsOwnHandler)
{
    PanelkitState& state = State();
    if (wxWindow* tip = ui::WindowFromHandle(state.tipWindow)) {
        if (fromItsOwnHandler) {
            // Let the tip's mouse handler finish before the window goes.
            tip->Hide();
            ui::WindowHandle handle = state.tipWindow;
            // Captures the handle, not the pointer: the parent may have destroyed the tip before
            // this task runs, and the lookup then finds nothing to delete.
            ui::RunOnUiThread([handle]() {
                if (wxWindow* w = ui::WindowFromHandle(handle))
                    delete w;
            });
        } else {
            delete tip;
        }
    }
    // Cleared at once even when the deletion is still pending, so a ShowTip in between makes a new
    // tip instead of treating the hidden one as open.
    state.tipWindow = ui::kNoWindow;
    state.tipReference = ui::kNoWindow;
}

// Returns a text that fits unchanged. Otherwise the path form is tried first, then the end form,
// and without either flag the text comes back at full length.
std::string ShortenToWidth(const std::string& utf8, int widthPx, int flags, const wxFont& font)
{
    // Only gives the memory DC something to draw on; its size does not limit the measured extents.
    wxBitmap scratch(8, 8);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    auto fits = [&](const wxString& s) { return dc.GetTextExtent(s).x <= widthPx; };
    wxString text = wxString::FromUTF8(utf8);
    if (fits(text))
        return utf8;
    const wxString dots = "...";
    if (flags & FORMAT_PATH_ELLIPSIS) {
        size_t sep = text.find_last_of("\\/");
        // A name with no separator, or with only a leading one, has no directory part to cut and
        // goes on to the end form if that flag is set.
        if (sep != wxString::npos && sep > 0) {
            wxString head = text.substr(0, sep);
            wxString tail = text.substr(sep);  // keeps the separator before the file name
            // The test decrements keep after comparing it, so the unsigned counter stops cleanly
            // after trying 0. For "C:\data\a.txt" the head has 7 characters: first 6 are kept,
            // giving "C:\dat...\a.txt", and at last none, giving "...\a.txt".
            for (size_t keep = head.length(); keep-- > 0;) {
                wxString candidate = head.substr(0, keep) + dots + tail;
                if (fits(candidate))
                    return candidate.utf8_string();
            }
            // Not even the file name fits: it stays whole all the same, so the name is never lost.
            return (dots + tail).utf8_string();
        }
    }
    if (flags & (FORMAT_END_ELLIPSIS | FORMAT_WORD_ELLIPSIS)) {
        // Drops one character at a time from the end: "Report" is tried as "Repor...", then
        // "Repo...". If nothing fits, the bare dots are returned even when they are too wide.
        for (size_t keep = text.length(); keep-- > 0;) {
            wxString candidate = text.substr(0, keep) + dots;
            if (fits(candidate))
                return candidate.utf8_string();
        }
        return dots.utf8_string();
    }
    return utf8;
}

// The result points into the shared state and is overwritten by the next call, so a caller that
// needs it longer must copy it. The buffer is filled before anything can fail; the early returns
// therefore give the text unshortened.
const char* FormatToBoxWidth(const char* text, int flags)
{
    UI_ASSERT_THREAD();
    PanelkitState& state = State();
    platform::CopyToField(state.formatBuffer, sizeof state.formatBuffer, text ? text : "");
    if (!state.boxClassReady)
        return state.formatBuffer;
    // The box is built but never shown: only its text control's width and font are wanted.
    MessageBoxDialog box(MakeRequest("", MSGBOX_INFO));
    if (!box.CreateFromTemplate(BoxOwner(), Resources(), IDD_MESSAGEBOX[state.sizeClass]))
        return state.formatBuffer;
    if (wxWindow* control = box.Control(IDC_BOX_TEXT)) {
        // Measuring works on UTF-8, while the buffer holds Windows-1252, hence the conversion both
        // ways.
        std::string fitted = ShortenToWidth(platform::Cp1252ToUtf8(state.formatBuffer), control->GetClientSize().x,
                                            flags, control->GetFont());
        platform::CopyToField(state.formatBuffer, sizeof state.formatBuffer, platform::Utf8ToCp1252(fitted));
    }
    return state.formatBuffer;
}

}  // namespace panelkit
