#include "ui/TemplateDialog.h"

#include "ui/UiThread.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <charconv>
#include <cstring>

namespace ui {

wxFont TemplateFont(const DialogTemplate& tmpl)
{
    int points = tmpl.pointSize > 0 ? tmpl.pointSize : 8;
    // The templates name Windows faces; the desktop's sans face stands for all of them here.
    return wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS));
}

DialogUnits MeasureDialogUnits(const wxFont& font)
{
    wxBitmap scratch(8, 8);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h);
    dc.SelectObject(wxNullBitmap);
    DialogUnits units;
    units.baseX = (w / 26 + 1) / 2;
    units.baseY = h;
    if (units.baseX <= 0)
        units.baseX = 6;
    if (units.baseY <= 0)
        units.baseY = 13;
    return units;
}

wxRect TemplateRectToPixels(const DialogUnits& units, int x, int y, int cx, int cy)
{
    return wxRect(units.ToPixelsX(x), units.ToPixelsY(y), units.ToPixelsX(cx), units.ToPixelsY(cy));
}

CtlColorKind CtlColorKindOf(ControlKind kind, uint32_t style)
{
    switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
        return CTLCOLOR_BTN;
    case ControlKind::Edit:
    case ControlKind::ComboBox:
        return (style & STYLE_READONLY) ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
    case ControlKind::ListBox:
    case ControlKind::ReportList:
        return CTLCOLOR_LISTBOX;
    case ControlKind::Spin:
        return CTLCOLOR_SCROLLBAR;
    default:
        return CTLCOLOR_STATIC;
    }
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
    m_template = &tmpl;
    long style = 0;
    if (tmpl.style & STYLE_CAPTION)
        style |= wxCAPTION;
    if (tmpl.style & STYLE_SYSMENU)
        style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (!(tmpl.style & STYLE_CAPTION))
        style |= wxBORDER_NONE;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxDialog::Create(parent, wxID_ANY, wxString::FromUTF8(tmpl.caption ? tmpl.caption : ""),
                          wxDefaultPosition, wxDefaultSize, style))
        return false;

    wxFont font = TemplateFont(tmpl);
    SetFont(font);
    m_units = MeasureDialogUnits(font);
    SetClientSize(m_units.ToPixelsX(tmpl.cx), m_units.ToPixelsY(tmpl.cy));
    BuildControls(images);

    Bind(wxEVT_CHAR_HOOK, &TemplateDialog::HandleCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &TemplateDialog::HandleClose, this);
    Bind(wxEVT_PAINT, &TemplateDialog::HandlePaint, this);
    Bind(EVT_UI_MESSAGE, &TemplateDialog::OnMessage, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { OnCommand(event.GetId()); });

    if (tmpl.style & STYLE_CENTER)
        CentreOnParent();
    HandleOf(this);
    ApplyCtlColors();
    if (!OnInitDialog() && !m_ended) {
        m_ended = true;
        m_result = IDCANCEL;
    }
    return true;
}

void TemplateDialog::BuildControls(const ResourceSource* images)
{
    for (uint16_t i = 0; i < m_template->controlCount; ++i) {
        const ControlTemplate& ct = m_template->controls[i];
        wxWindow* control = MakeControl(ct, images);
        if (!control)
            continue;
        if (ct.style & STYLE_HIDDEN)
            control->Hide();
        if (ct.style & STYLE_DISABLED)
            control->Disable();
        m_controls[ct.id] = control;
        m_kinds[ct.id] = ct.kind;
        if (ct.kind == ControlKind::DefPushButton) {
            m_defaultId = ct.id;
            if (auto* button = dynamic_cast<wxButton*>(control))
                button->SetDefault();
        }
    }
}

wxWindow* TemplateDialog::MakeControl(const ControlTemplate& ct, const ResourceSource* images)
{
    wxRect r = TemplateRectToPixels(m_units, ct.x, ct.y, ct.cx, ct.cy);
    wxString text = wxString::FromUTF8(ct.text ? ct.text : "");
    wxPoint pos = r.GetPosition();
    wxSize size = r.GetSize();
    long align = (ct.style & STYLE_ALIGN_CENTER) ? wxALIGN_CENTRE_HORIZONTAL
                 : (ct.style & STYLE_ALIGN_RIGHT) ? wxALIGN_RIGHT
                                                  : wxALIGN_LEFT;
    long border = (ct.style & STYLE_BORDER) ? wxBORDER_SIMPLE : wxBORDER_NONE;
    switch (ct.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
        return new wxButton(this, ct.id, text, pos, size);
    case ControlKind::CheckBox:
        return new wxCheckBox(this, ct.id, text, pos, size);
    case ControlKind::RadioButton:
        return new wxRadioButton(this, ct.id, text, pos, size);
    case ControlKind::GroupBox:
        return new wxStaticBox(this, ct.id, text, pos, size);
    case ControlKind::Text:
        return new wxStaticText(this, ct.id, text, pos, size, align | wxST_NO_AUTORESIZE | border);
    case ControlKind::Picture: {
        wxBitmap bitmap = (images && ct.imageId) ? LoadBitmapResource(*images, ct.imageId) : wxBitmap();
        return new wxStaticBitmap(this, ct.id, bitmap.IsOk() ? bitmap : wxBitmap(size.x, size.y), pos, size);
    }
    case ControlKind::Edit: {
        long style = border == wxBORDER_NONE ? 0 : border;
        if (ct.style & STYLE_READONLY)
            style |= wxTE_READONLY;
        if (ct.style & STYLE_MULTILINE)
            style |= wxTE_MULTILINE;
        if (ct.style & STYLE_ALIGN_CENTER)
            style |= wxTE_CENTRE;
        if (ct.style & STYLE_ALIGN_RIGHT)
            style |= wxTE_RIGHT;
        return new wxTextCtrl(this, ct.id, text, pos, size, style);
    }
    case ControlKind::ListBox:
        return new wxListBox(this, ct.id, pos, size);
    case ControlKind::ComboBox:
        return new wxComboBox(this, ct.id, text, pos, size, 0, nullptr, wxCB_READONLY);
    case ControlKind::Slider:
        return new wxSlider(this, ct.id, 0, 0, 100, pos, size,
                            (ct.style & STYLE_VERTICAL) ? wxSL_VERTICAL : wxSL_HORIZONTAL);
    case ControlKind::Progress:
        return new wxGauge(this, ct.id, 100, pos, size, (ct.style & STYLE_VERTICAL) ? wxGA_VERTICAL : wxGA_HORIZONTAL);
    case ControlKind::Spin:
        return new wxSpinButton(this, ct.id, pos, size, (ct.style & STYLE_VERTICAL) ? wxSP_VERTICAL : wxSP_HORIZONTAL);
    case ControlKind::ReportList:
        return new wxListCtrl(this, ct.id, pos, size, wxLC_REPORT | border);
    case ControlKind::Placeholder:
        return new wxWindow(this, ct.id, pos, size, wxBORDER_NONE);
    }
    return nullptr;
}

int TemplateDialog::RunModal()
{
    UI_ASSERT_THREAD();
    if (m_ended)
        return m_result;
    m_result = ShowModal();
    m_ended = true;
    return m_result;
}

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

wxWindow* TemplateDialog::Control(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void TemplateDialog::BindText(int id, std::string* value) { m_bindings[id] = {Binding::Kind::Text, value}; }
void TemplateDialog::BindInt(int id, int* value) { m_bindings[id] = {Binding::Kind::Int, value}; }
void TemplateDialog::BindCheck(int id, int* value) { m_bindings[id] = {Binding::Kind::Check, value}; }

namespace {

wxString ControlText(wxWindow* control)
{
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
        return edit->GetValue();
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
        return combo->GetValue();
    return control->GetLabel();
}

void SetControlText(wxWindow* control, const wxString& text)
{
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
        edit->ChangeValue(text);
    else if (auto* combo = dynamic_cast<wxComboBox*>(control))
        combo->SetValue(text);
    else
        control->SetLabel(text);
}

}  // namespace

bool TemplateDialog::TransferToControls()
{
    for (auto& [id, binding] : m_bindings) {
        wxWindow* control = Control(id);
        if (!control)
            continue;
        switch (binding.kind) {
        case Binding::Kind::Text:
            SetControlText(control, wxString::FromUTF8(*static_cast<std::string*>(binding.value)));
            break;
        case Binding::Kind::Int:
            SetControlText(control, wxString::Format("%d", *static_cast<int*>(binding.value)));
            break;
        case Binding::Kind::Check:
            if (auto* check = dynamic_cast<wxCheckBox*>(control))
                check->SetValue(*static_cast<int*>(binding.value) != 0);
            else if (auto* radio = dynamic_cast<wxRadioButton*>(control))
                radio->SetValue(*static_cast<int*>(binding.value) != 0);
            break;
        }
    }
    return true;
}

bool TemplateDialog::TransferFromControls()
{
    for (auto& [id, binding] : m_bindings) {
        wxWindow* control = Control(id);
        if (!control)
            continue;
        switch (binding.kind) {
        case Binding::Kind::Text:
            *static_cast<std::string*>(binding.value) = ControlText(control).utf8_string();
            break;
        case Binding::Kind::Int: {
            std::string text = ControlText(control).utf8_string();
            int parsed = 0;
            auto begin = text.data();
            while (begin < text.data() + text.size() && *begin == ' ')
                ++begin;
            auto [end, ec] = std::from_chars(begin, text.data() + text.size(), parsed);
            if (ec != std::errc() || begin == end) {
                control->SetFocus();
                return false;
            }
            *static_cast<int*>(binding.value) = parsed;
            break;
        }
        case Binding::Kind::Check:
            if (auto* check = dynamic_cast<wxCheckBox*>(control))
                *static_cast<int*>(binding.value) = check->GetValue() ? 1 : 0;
            else if (auto* radio = dynamic_cast<wxRadioButton*>(control))
                *static_cast<int*>(binding.value) = radio->GetValue() ? 1 : 0;
            break;
        }
    }
    return true;
}

void TemplateDialog::ApplyCtlColors()
{
    CtlColors own;
    if (OnCtlColor(CTLCOLOR_DLG, this, own)) {
        m_back = own.back;
        SetBackgroundColour(own.back);
        SetForegroundColour(own.text);
    } else {
        m_back = wxColour();
    }
    for (auto& [id, control] : m_controls) {
        uint32_t style = 0;
        if (m_template)
            for (uint16_t i = 0; i < m_template->controlCount; ++i)
                if (m_template->controls[i].id == id)
                    style = m_template->controls[i].style;
        CtlColorKind kind = CtlColorKindOf(m_kinds[id], style);
        CtlColors colors;
        bool answered = false;
        if (auto* self = dynamic_cast<CtlColorAnswerer*>(control))
            answered = self->AnswerCtlColor(kind, colors);
        if (!answered)
            answered = OnCtlColor(kind, control, colors);
        if (answered) {
            if (colors.back.IsOk())
                control->SetBackgroundColour(colors.back);
            if (colors.text.IsOk())
                control->SetForegroundColour(colors.text);
            control->Refresh();
        }
    }
    Refresh();
}

void TemplateDialog::RenderClient(wxDC& dc)
{
    wxColour back = m_back.IsOk() ? m_back : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    PaintClient(dc);
}

void TemplateDialog::PostCommand(int id)
{
    WindowHandle self = Handle();
    RunOnUiThread([self, id]() {
        if (auto* dialog = dynamic_cast<TemplateDialog*>(WindowFromHandle(self)))
            dialog->OnCommand(id);
    });
}

bool TemplateDialog::OnInitDialog() { return TransferToControls(); }

void TemplateDialog::OnCommand(int id)
{
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
}

void TemplateDialog::OnOK()
{
    if (TransferFromControls())
        EndDialog(IDOK);
}

void TemplateDialog::OnCancel() { EndDialog(IDCANCEL); }

bool TemplateDialog::OnCtlColor(CtlColorKind, wxWindow*, CtlColors&) { return false; }

void TemplateDialog::PaintClient(wxDC&) {}

void TemplateDialog::OnMessage(UiMessageEvent& event) { event.Skip(); }

void TemplateDialog::HandleCharHook(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        OnCommand(IDCANCEL);
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: {
        wxWindow* focus = FindFocus();
        if (auto* edit = dynamic_cast<wxTextCtrl*>(focus); edit && edit->IsMultiLine()) {
            event.Skip();
            return;
        }
        OnCommand(m_defaultId);
        return;
    }
    default:
        event.Skip();
    }
}

void TemplateDialog::HandleClose(wxCloseEvent& event)
{
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    // The close box is the Cancel command; a dialog that swallows Cancel stays open.
    event.Veto();
    OnCommand(IDCANCEL);
}

void TemplateDialog::HandlePaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    RenderClient(dc);
}

}  // namespace ui
